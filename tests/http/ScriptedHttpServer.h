#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zeltest {

// An HTTP peer on 127.0.0.1 that records every request byte for byte (head and body, as they
// came off the wire) and answers with scripted bytes, so tests can see exactly what the client
// sends and feed it replies no well-behaved server would give: 404s, huge heads, bodies that
// stop short, or nothing at all. Connections are served one after the other on one thread.
class ScriptedHttpServer {
public:
    struct Reply {
        std::string bytes; // sent as they are, then the connection is closed
        // When set, only the first stallAfter bytes go out and the connection is then held
        // open without a word until the client gives up or the server stops.
        std::size_t stallAfter = std::string::npos;
    };

    // nullptr (reason on stderr) when no socket could be bound.
    static std::unique_ptr<ScriptedHttpServer> Start();
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    std::string BaseUrl() const;
    // The reply for every following request.
    void SetReply(Reply reply);
    // Requests received so far, raw.
    std::vector<std::string> Requests() const;
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    // A reply with a status line, the headers given (each "Name: value") and the body, with a
    // matching Content-Length unless withLength is false.
    static Reply Answer(const std::string& statusLine, const std::string& body,
                        const std::vector<std::string>& headers = {}, bool withLength = true);

private:
    ScriptedHttpServer(int listenFd, int port);
    void Serve();
    void ServeOne(int fd);

    int m_listenFd;
    int m_port;
    bool m_stop = false; // guarded by m_lock
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    Reply m_reply;
    std::vector<std::string> m_requests;
    std::vector<int> m_heldOpen; // stalled connections, closed at destruction
    std::thread m_thread;
};

} // namespace zeltest
