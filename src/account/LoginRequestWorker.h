#pragma once

#include "account/CNetProcNotifySink.h"
#include "net/HttpTimeouts.h"

#include <memory>
#include <string>
#include <thread>

// Runs one login request at a time on a thread of its own: a GET with the worker's own HTTP
// client and its default headers, then the sink's OnRequestTime and NotifyResponse on that
// thread. A request counts as in flight until NotifyResponse has returned.
//
// Close (the owner going away, at the latest in the destructor) never waits for a peer or for
// the presenter: the request in flight is cancelled and its reply is not handled; a message
// box of the reply handling that is waiting for the user interface thread is abandoned with
// the thread, which from then on touches nothing of its owner.
class LoginRequestWorker {
public:
    // caFile: further authorities for an https:// login URL ("" for the system's store alone).
    explicit LoginRequestWorker(HttpTimeouts timeouts, std::string caFile = {});
    ~LoginRequestWorker();

    LoginRequestWorker(const LoginRequestWorker&) = delete;
    LoginRequestWorker& operator=(const LoginRequestWorker&) = delete;

    // Set before the first request; the sink must outlive every request.
    void SetSink(CNetProcNotifySink* sink) { m_sink = sink; }
    // False, and nothing starts, while a request is in flight, after Close, or when no thread
    // can start. Called on one thread (the UI thread).
    bool Start(const std::string& url);
    bool InFlight() const;
    // Waits until the request in flight (if any) has been handled, however long that takes.
    void Wait();
    // UI thread: ends the worker as described above; returns within about a second.
    void Close();

    // Worker thread, for the reply handling: a modal box with the caption "提示". False when
    // the worker was closed before or while it was up: the handling must then return at once,
    // touching nothing of its owner, which may be gone.
    bool ShowMessage(const std::u16string& text);

private:
    struct Shared; // what the thread keeps alive for itself

    static void Run(std::shared_ptr<Shared> shared, CNetProcNotifySink* sink, std::string url);

    std::shared_ptr<Shared> m_shared;
    CNetProcNotifySink* m_sink = nullptr;
    std::thread m_thread;
};
