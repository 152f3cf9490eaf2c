/*
 * Runs one HTTP exchange on a fresh libcurl handle and sorts its outcome into a Result. Perform
 * builds the URL and header list, sets the options and blocks in curl_easy_perform; meanwhile
 * libcurl calls the static callbacks, which get the object back through the void pointer, feed
 * m_head, pass data to the caller's hooks and poll the cancel flag. A callback that ends the
 * transfer sets m_stopped, by which Perform later tells a requested stop from a failure. Head,
 * code and reason stay readable until the next Perform resets them.
 */
#include "net/CurlTransfer.h"

#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <strings.h>
#include <type_traits>
#include <vector>

namespace {

// Bounds the pieces onBody receives, as libcurl's receive buffer size. It is a long because
// curl_easy_setopt is variadic and reads a long here.
constexpr long kPieceBytes = 4096;

// Transfers may start on several threads at once; call_once makes the others wait until the global
// set-up has finished.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Splits at "\n", drops one "\r" before it and skips blank lines, so the blank line closing a
// header block adds no entry: "A: 1\r\n\r\n" gives just "A: 1".
std::vector<std::string> HeaderLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

bool HasHeader(const std::vector<std::string>& lines, const char* name) {
    const std::size_t length = std::strlen(name);
    for (const std::string& line : lines) {
        // The colon must follow the name directly, so "Accept-Language: de" does not count as
        // "Accept". The size test comes first because it guards the index.
        if (line.size() > length && line[length] == ':' &&
            strncasecmp(line.c_str(), name, length) == 0) {
            return true;
        }
    }
    return false;
}

// The header list for libcurl: the caller's lines, and "Name:" (which tells libcurl to leave
// its own header of that name out) for the ones the caller did not write.
std::unique_ptr<curl_slist, ListDeleter> HeaderList(const HttpCall& call) {
    std::vector<std::string> lines = HeaderLines(call.headerText);
    const bool accept = HasHeader(lines, "Accept");
    const bool contentType = HasHeader(lines, "Content-Type");
    if (!accept) {
        lines.emplace_back("Accept:");
    }
    // libcurl adds a Content-Type of its own only to a POST, so a GET needs no suppressing line.
    if (call.post && !contentType) {
        lines.emplace_back("Content-Type:");
    }
    // Without this libcurl may announce a larger POST body with "Expect: 100-continue" and wait
    // for the peer before sending it.
    lines.emplace_back("Expect:");
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        // A failed append returns null and leaves the old list alive, so the result is held apart
        // until checked; otherwise the old list would leak.
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (longer == nullptr) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = longer;
    }
    return std::unique_ptr<curl_slist, ListDeleter>(list);
}

// Bytes that cannot stand in a request line (blanks, control bytes, bytes above 0x7E) and "#",
// which libcurl would take for the start of a fragment and drop, as "%XX".
std::string EncodeRawBytes(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        // Where char is signed, bytes above 0x7F would be negative and index outside kHex. "%"
        // itself passes unchanged, so existing escapes are not encoded twice: "/a b%2F" becomes
        // "/a%20b%2F".
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || byte == '#') {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

// A URL string rather than libcurl's URL parts: setting parts rewrites "%2F" as "%2f".
std::string TargetUrl(const HttpUrl& target) {
    return (target.secure ? "https://" : "http://") + target.host + ":" +
           std::to_string(target.port) + EncodeRawBytes(target.path);
}

// What libcurl returns when a TLS session could not be set up or its peer was not trusted.
bool IsTlsFailure(CURLcode code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    // A CA file that cannot be loaded therefore also ends as TlsRefused.
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return true;
    default:
        return false;
    }
}

// Verification on, whatever libcurl's build defaults are; the CA file adds to the system's
// store (Debian's libcurl keeps its CA folder when a CA file is given).
void SetTls(CURL* h, const HttpCall& call) {
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to name the host; the peer check alone would accept a valid
    // certificate issued for another host.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!call.caFile.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, call.caFile.c_str());
    }
}

} // namespace

std::size_t CurlTransfer::OnHeaderLine(char* data, std::size_t size, std::size_t count,
                                       void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    const std::size_t bytes = size * count;
    // Feed is true only for the line that completes a final head, so onHead is not called for
    // interim replies. Returning fewer bytes than were offered makes libcurl abort.
    if (transfer->m_head.Feed(std::string_view(data, bytes)) && transfer->onHead &&
        !transfer->onHead(transfer->m_head)) {
        transfer->m_stopped = true;
        return 0;
    }
    return bytes;
}

std::size_t CurlTransfer::OnBodyPiece(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    const std::size_t bytes = size * count;
    if (transfer->onBody && !transfer->onBody(data, bytes)) {
        transfer->m_stopped = true;
        return 0;
    }
    return bytes;
}

// OnProgress is declared with std::int64_t and handed over through a variadic call, which converts
// nothing, so the types must match exactly.
static_assert(std::is_same_v<curl_off_t, std::int64_t>, "the progress callback's counts");

// The counts are ignored; the callback serves only to poll the flag, and a non-zero return aborts
// the transfer.
int CurlTransfer::OnProgress(void* self, std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    if (transfer->cancelled != nullptr && transfer->cancelled->load()) {
        transfer->m_stopped = true;
        return 1;
    }
    return 0;
}

CurlTransfer::Result CurlTransfer::Perform(const HttpCall& call) {
    m_head = HttpReplyHead();
    m_stopped = false;
    m_code = CURLE_OK;
    m_reason.clear();
    InitCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        // Returns made before curl_easy_perform leave the reason empty and the code at CURLE_OK.
        return Result::NoSession;
    }
    const std::string url = TargetUrl(call.target);
    // libcurl keeps only the pointer to this list, so it must live until the transfer is over.
    std::unique_ptr<curl_slist, ListDeleter> headers = HeaderList(call);
    if (!headers) {
        return Result::NoSession;
    }
    CURL* h = easy.get();
    char reason[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    SetTls(h, call);
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L); // no "/../" folding: the path goes as given
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L); // worker threads: no SIGALRM for time-outs
    curl_easy_setopt(h, CURLOPT_USERAGENT, call.userAgent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kPieceBytes);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, call.timeouts.connectMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, call.timeouts.totalMs);
    if (!call.systemProxy) {
        curl_easy_setopt(h, CURLOPT_PROXY, ""); // "" overrides http_proxy and friends
    }
    if (call.post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // The explicit size lets a body containing NUL bytes go out whole. The body is not copied
        // by libcurl and must stay unchanged during the transfer.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, call.body.data());
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeaderLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBodyPiece);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    if (cancelled != nullptr) {
        // A call cancelled beforehand ends here without opening a connection.
        if (cancelled->load()) {
            return Result::Stopped;
        }
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::OnProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        // libcurl calls the progress function only when NOPROGRESS is 0.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl_easy_perform(h);
    m_code = code;
    // Done says nothing about the status: a 404 reply that arrives whole also ends here.
    if (code == CURLE_OK) {
        return Result::Done;
    }
    // Not every failure fills the buffer; the general text for the code stands in then.
    m_reason = reason[0] != '\0' ? reason : curl_easy_strerror(code);
    // Must precede the head test: when onBody refuses a piece the head is already complete, and
    // the stop would pass for CutShort.
    if (m_stopped) {
        return Result::Stopped;
    }
    if (m_head.complete) {
        return Result::CutShort;
    }
    if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
        return Result::BadAddress;
    }
    if (IsTlsFailure(code)) {
        return Result::TlsRefused;
    }
    // The connect time stays 0 until the TCP connection stands, which divides the time-outs: one
    // while still connecting is ConnectFailed, one while waiting for the reply head is SendFailed.
    curl_off_t connectTime = 0;
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectTime);
    const bool connected = connectTime > 0;
    if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT ||
        (code == CURLE_OPERATION_TIMEDOUT && !connected)) {
        return Result::ConnectFailed;
    }
    return Result::SendFailed;
}
