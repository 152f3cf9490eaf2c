#pragma once

#include "net/IHttpNotifyWindow.h"

#include <string>

// A small blocking HTTP/1.1 client over plain HTTP. Every operation runs to completion on the
// calling thread; one instance serves one call at a time and has no lock, so each user owns
// its own instance. Failures return an empty reply (or false) and leave a text for the user
// in GetErrorString.
class IHttpInterface {
public:
    // kind: 1 = GET, any other value = POST (callers pass 0). The header text is a block of
    // "Name: value" lines separated by "\r\n"; empty means the client's default block.
    // The user agent "Http-connect", the system's proxy settings, the POST body sent as ANSI.
    virtual std::string RequestW(const std::u16string& url, int kind, const std::u16string& body,
                                 std::u16string header) = 0;
    // A browser's user agent, always direct (no proxy); the body is sent as its bytes.
    virtual std::string Request(const std::string& url, int kind, const std::string& body,
                                std::string header) = 0;
    // Downloads the URL into the file (folders along the path are created); posts the running
    // byte count to the notify window after every piece. False with an error text on failure;
    // a transfer that ends short leaves the partial file on disk.
    virtual bool DownloadFile(const std::string& url, const std::string& path) = 0;
    virtual bool DownloadFileW(const std::u16string& url, const std::u16string& path) = 0;
    // The window gets message `message` with wParam = bytes so far and lParam = 0. The window
    // must outlive the downloads; nullptr stops the messages.
    virtual void SetNotifyWnd(IHttpNotifyWindow* window) = 0;
    virtual void SetNotifyMsg(unsigned message) = 0;
    virtual std::u16string GetErrorString() = 0;
    // Valid until the next call on this object.
    virtual const char16_t* GetErrorText() = 0;
    // As the text helpers of the same names, except that a leading byte-order mark is kept.
    virtual std::u16string AnsiToUnicode(const std::string& ansi) = 0;
    virtual std::string UnicodeToAnsi(const std::u16string& wide) = 0;
    virtual std::u16string Utf8ToUnicode(const std::string& utf8) = 0;
    // Deletes the object.
    virtual void FreeInstance() = 0;
    virtual ~IHttpInterface() = default;
};
