#pragma once

#include "net/HttpTimeouts.h"
#include "net/IHttpInterface.h"

#include <atomic>
#include <string>

struct HttpCall;

// The HTTP client on libcurl. No threads or callbacks of its own; one call at a time.
// "https://" URLs go over TLS with the server's certificate verified against the system's
// store and `caFile` (PEM, "" for none); a certificate that does not verify fails the call.
// With ZEL_VERBOSE=1 every failed call writes its reason to standard error.
class CHttpConnect : public IHttpInterface {
public:
    explicit CHttpConnect(HttpTimeouts timeouts = {}, std::string caFile = {});
    ~CHttpConnect() override = default;

    CHttpConnect(const CHttpConnect&) = delete;
    CHttpConnect& operator=(const CHttpConnect&) = delete;

    std::string RequestW(const std::u16string& url, int kind, const std::u16string& body,
                         std::u16string header) override;
    std::string Request(const std::string& url, int kind, const std::string& body,
                        std::string header) override;
    bool DownloadFile(const std::string& url, const std::string& path) override;
    bool DownloadFileW(const std::u16string& url, const std::u16string& path) override;
    void SetNotifyWnd(IHttpNotifyWindow* window) override { m_notifyWindow = window; }
    void SetNotifyMsg(unsigned message) override { m_notifyMessage = message; }
    std::u16string GetErrorString() override { return m_errorText; }
    const char16_t* GetErrorText() override { return m_errorText.c_str(); }
    std::u16string AnsiToUnicode(const std::string& ansi) override;
    std::string UnicodeToAnsi(const std::u16string& wide) override;
    std::u16string Utf8ToUnicode(const std::string& utf8) override;
    void FreeInstance() override { delete this; }

    // Any thread: the call in progress, and every later one, ends soon (within about a
    // second) as a failed call. For an owner that goes away while its worker waits for a peer.
    void Cancel() { m_cancelled = true; }
    // Whether the body of the last text request ended as its reply announced it; false for a
    // failed call and for a body that broke off or was still arriving at the deadline (whose
    // bytes are returned as far as they came).
    bool LastReplyWhole() const { return m_lastReplyWhole; }

private:
    // The two text requests differ only in these.
    struct TextForm {
        const char* userAgent;
        bool systemProxy;
        const char* firstHeaderName; // of the default header block
        std::size_t headerUnitBytes; // the raw headers are queried narrow (1) or wide (2)
        bool printSendError;
    };

    std::string SendText(const TextForm& form, const std::string& url, int kind,
                         const std::string& body, const std::string& header);
    bool Download(const std::string& url, const std::string& path);
    void Fail(const char16_t* text) { m_errorText = text; }
    HttpCall NewCall(const std::string& url) const;

    HttpTimeouts m_timeouts;
    std::string m_caFile;
    std::atomic<bool> m_cancelled{false};
    bool m_lastReplyWhole = false;
    IHttpNotifyWindow* m_notifyWindow = nullptr;
    unsigned m_notifyMessage = 0;
    std::u16string m_errorText;
};
