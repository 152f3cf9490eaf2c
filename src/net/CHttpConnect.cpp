#include "net/CHttpConnect.h"

#include "net/CurlTransfer.h"
#include "net/TextHelpers.h"
#include "platform/FileIo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr const char* kBrowserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/50.0.2661.75 Safari/537.36";
constexpr const char* kWideAgent = "Http-connect";
// The reply head must fit the 4096-byte buffer the raw headers are read into.
constexpr std::size_t kRawHeaderBuffer = 4096;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string DefaultHeader(const char* firstName, const std::string& host) {
    return std::string(firstName) + ": " + host +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Accept: */*\r\n"
           "Connection: Keep-Alive\r\n\r\n";
}

bool HeadAcceptable(const HttpReplyHead& head, std::size_t unitBytes) {
    return head.complete && head.RawSize(unitBytes) <= kRawHeaderBuffer &&
           head.StatusLine().find("404") == std::string::npos;
}

// Why a call failed, for whoever runs the program with ZEL_VERBOSE=1. Only the host and port:
// the path and query may carry a password digest or a key.
void LogFailure(const HttpCall& call, const CurlTransfer& transfer) {
    const char* verbose = std::getenv("ZEL_VERBOSE");
    if (verbose == nullptr || std::strcmp(verbose, "1") != 0 || transfer.LastReason().empty()) {
        return;
    }
    std::fprintf(stderr, "zelcast: %s://%s:%u failed: %s\n", call.target.secure ? "https" : "http",
                 call.target.host.c_str(), static_cast<unsigned>(call.target.port),
                 transfer.LastReason().c_str());
}

} // namespace

CHttpConnect::CHttpConnect(HttpTimeouts timeouts, std::string caFile)
    : m_timeouts(timeouts), m_caFile(std::move(caFile)) {}

HttpCall CHttpConnect::NewCall(const std::string& url) const {
    HttpCall call;
    call.target = HttpUrl::Split(url);
    call.timeouts = m_timeouts;
    call.caFile = m_caFile;
    return call;
}

std::string CHttpConnect::Request(const std::string& url, int kind, const std::string& body,
                                  std::string header) {
    static const TextForm kNarrow{kBrowserAgent, false, "Host", 1, true};
    return SendText(kNarrow, url, kind, body, header);
}

std::string CHttpConnect::RequestW(const std::u16string& url, int kind, const std::u16string& body,
                                   std::u16string header) {
    static const TextForm kWide{kWideAgent, true, "nReferer", sizeof(char16_t), false};
    return SendText(kWide, ::UnicodeToAnsi(url), kind, ::UnicodeToAnsi(body),
                    ::UnicodeToAnsi(header));
}

std::string CHttpConnect::SendText(const TextForm& form, const std::string& url, int kind,
                                   const std::string& body, const std::string& header) {
    m_lastReplyWhole = false;
    if (url.empty()) {
        return {};
    }
    HttpCall call = NewCall(url);
    call.post = kind != 1;
    if (call.post) {
        call.body = body;
    }
    call.headerText =
        header.empty() ? DefaultHeader(form.firstHeaderName, call.target.host) : header;
    call.userAgent = form.userAgent;
    call.systemProxy = form.systemProxy;

    std::string reply;
    CurlTransfer transfer;
    transfer.cancelled = &m_cancelled;
    const std::size_t limit = m_timeouts.replyLimitBytes;
    transfer.onBody = [&](const char* data, std::size_t size) {
        if (size > limit - reply.size()) {
            return false; // an endless body must not take all memory: a failed call
        }
        reply.append(data, size);
        return true;
    };
    const CurlTransfer::Result result = transfer.Perform(call);
    // A body that breaks off after a good head is returned as far as it came.
    const bool arrived =
        result == CurlTransfer::Result::Done || result == CurlTransfer::Result::CutShort;
    if (arrived && HeadAcceptable(transfer.Head(), form.headerUnitBytes)) {
        m_lastReplyWhole = result == CurlTransfer::Result::Done;
        return reply;
    }

    LogFailure(call, transfer);
    const bool unsent = result == CurlTransfer::Result::SendFailed ||
                        result == CurlTransfer::Result::ConnectFailed ||
                        result == CurlTransfer::Result::TlsRefused;
    if (unsent && form.printSendError) {
        std::printf("%d\n", transfer.LastCode());
    }
    Fail(u"发送请求失败，请检查网络");
    return {};
}

bool CHttpConnect::DownloadFile(const std::string& url, const std::string& path) {
    return Download(url, path);
}

bool CHttpConnect::DownloadFileW(const std::u16string& url, const std::u16string& path) {
    return Download(::UnicodeToAnsi(url), ::UnicodeToAnsi(path));
}

bool CHttpConnect::Download(const std::string& url, const std::string& path) {
    if (url.empty()) {
        Fail(u"下载地址为空");
        return false;
    }
    HttpCall call = NewCall(url); // an explicit port is honoured
    call.headerText = DefaultHeader("nReferer", call.target.host);
    call.userAgent = kWideAgent;
    call.systemProxy = true;

    std::unique_ptr<std::FILE, FileCloser> file;
    unsigned long long expected = 0;
    unsigned long long total = 0;
    CurlTransfer transfer;
    transfer.cancelled = &m_cancelled;
    transfer.onHead = [&](const HttpReplyHead& head) {
        if (head.RawSize(1) > kRawHeaderBuffer) {
            Fail(u"查询HTTP返回头失败");
            return false;
        }
        if (head.StatusLine().find("404") != std::string::npos) {
            Fail(u"请求文件不存在!");
            return false;
        }
        const std::optional<std::string> length = head.Value("Content-Length");
        if (!length) {
            Fail(u"查询HTTP返回头失败");
            return false;
        }
        expected = std::strtoull(length->c_str(), nullptr, 10);
        // Failures to make the folders are left to the file open.
        if (const std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0) {
            MakeDirectories(path.substr(0, slash));
        }
        file.reset(std::fopen(path.c_str(), "wb+"));
        if (!file) {
            Fail(u"创建文件失败，可能是文件正在被占用");
            return false;
        }
        return true;
    };
    transfer.onBody = [&](const char* data, std::size_t size) {
        const std::size_t written = std::fwrite(data, 1, size, file.get());
        total += written;
        if (m_notifyWindow != nullptr) {
            m_notifyWindow->PostNotifyMessage(m_notifyMessage, static_cast<std::uintptr_t>(total),
                                              0);
        }
        return written == size; // a full disk must not pass for a finished download
    };

    const CurlTransfer::Result result = transfer.Perform(call);
    if (result != CurlTransfer::Result::Done) {
        LogFailure(call, transfer);
    }
    switch (result) {
    case CurlTransfer::Result::NoSession:
        Fail(u"初始化HTTP接口失败");
        return false;
    case CurlTransfer::Result::BadAddress:
    case CurlTransfer::Result::ConnectFailed:
    case CurlTransfer::Result::TlsRefused:
        Fail(u"连接HTTP服务器失败");
        return false;
    case CurlTransfer::Result::SendFailed:
        Fail(u"发送HTTP请求失败");
        return false;
    case CurlTransfer::Result::Stopped:
        if (!file && m_cancelled) {
            Fail(u"发送HTTP请求失败"); // cancelled before a reply head came
            return false;
        }
        break;
    case CurlTransfer::Result::CutShort:
    case CurlTransfer::Result::Done:
        break;
    }
    if (!file) {
        return false; // the head was refused; its text is set
    }
    // What stdio still holds goes to disk only here: a failure now is a failed download.
    const bool closed = std::fclose(file.release()) == 0;
    if (!closed || total != expected) {
        Fail(u"下载文件失败，请检查网络设置"); // a failed close is a write that failed on the way
        return false;
    }
    return true;
}

std::u16string CHttpConnect::AnsiToUnicode(const std::string& ansi) {
    // The helper drops a leading byte-order mark; behind an ASCII letter it is no longer
    // leading, so it survives and only the letter is taken off again.
    // A charset that cannot convert the letter gives nothing at all, and nothing is returned.
    const std::u16string wide = ::AnsiToUnicode("A" + ansi);
    return wide.empty() ? wide : wide.substr(1);
}

std::string CHttpConnect::UnicodeToAnsi(const std::u16string& wide) {
    return ::UnicodeToAnsi(wide);
}

std::u16string CHttpConnect::Utf8ToUnicode(const std::string& utf8) {
    return ::Utf8ToUnicode(utf8);
}
