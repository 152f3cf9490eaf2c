#pragma once

#include "account/CNetProcNotifySink.h"
#include "net/HttpTimeouts.h"
#include "net/IHttpInterface.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

// Runs one login request at a time on a thread of its own: a GET with the worker's own HTTP
// client and its default headers, then the sink's OnRequestTime and NotifyResponse on that
// thread. A request counts as in flight until NotifyResponse has returned.
class LoginRequestWorker {
public:
    explicit LoginRequestWorker(HttpTimeouts timeouts);
    // Waits for a request in flight.
    ~LoginRequestWorker();

    LoginRequestWorker(const LoginRequestWorker&) = delete;
    LoginRequestWorker& operator=(const LoginRequestWorker&) = delete;

    // Set before the first request; the sink must outlive every request.
    void SetSink(CNetProcNotifySink* sink) { m_sink = sink; }
    // False, and nothing starts, while a request is in flight or when no thread can start.
    // Called on one thread (the UI thread).
    bool Start(const std::string& url);
    bool InFlight() const { return m_inFlight; }
    // Waits until the request in flight (if any) has been handled.
    void Wait();

private:
    void Run(std::string url);

    std::unique_ptr<IHttpInterface> m_http; // used by one request at a time
    CNetProcNotifySink* m_sink = nullptr;
    std::atomic<bool> m_inFlight{false};
    std::thread m_thread;
};
