#pragma once

#include "net/HttpReplyHead.h"
#include "net/HttpTimeouts.h"
#include "net/HttpUrl.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// What one HTTP call sends.
struct HttpCall {
    HttpUrl target;
    bool post = false;
    std::string body;       // POST only
    std::string headerText; // "Name: value" lines separated by "\r\n"; sent as written
    std::string userAgent;
    bool systemProxy = false; // false: always direct, whatever the environment says
    HttpTimeouts timeouts;
    // Over TLS the server's certificate is checked against the system's store and, when set,
    // this file of further authorities (PEM).
    std::string caFile;
};

// One HTTP/1.1 exchange on libcurl. Only the headers of the call go out besides Host,
// User-Agent and Content-Length: libcurl's own Accept, Content-Type and Expect are left out
// unless the header text names them. The path and query go out as given, except for the bytes
// that cannot travel raw in a request line (blanks, control bytes, bytes above 0x7E) and "#",
// which are percent-encoded.
class CurlTransfer {
public:
    enum class Result {
        Done,
        NoSession,     // libcurl could not make a handle
        BadAddress,    // no usable URL (an empty host, say)
        ConnectFailed, // no connection (refused, unknown host, connect time-out)
        SendFailed,    // connected, but no complete reply head arrived
        Stopped,       // a callback asked to stop
        CutShort,      // the head arrived, the body did not end normally
        TlsRefused,    // connected, but no TLS session: the certificate did not verify, say
    };

    // Called once the head of the final reply is complete; false stops the transfer.
    std::function<bool(const HttpReplyHead&)> onHead;
    // Called for every piece of the body, at most 4096 bytes each; false stops the transfer.
    std::function<bool(const char*, std::size_t)> onBody;
    // When set and true, the transfer stops as if a callback had asked (libcurl looks at it
    // about once a second while it waits, more often while data flows).
    const std::atomic<bool>* cancelled = nullptr;

    Result Perform(const HttpCall& call);
    const HttpReplyHead& Head() const { return m_head; }
    // libcurl's code for the last Perform, for diagnostics.
    int LastCode() const { return m_code; }
    // libcurl's words on why the last Perform failed ("" after success); names no path or query.
    const std::string& LastReason() const { return m_reason; }

private:
    static std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBodyPiece(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, std::int64_t, std::int64_t, std::int64_t, std::int64_t);

    HttpReplyHead m_head;
    bool m_stopped = false;
    int m_code = 0;
    std::string m_reason;
};
