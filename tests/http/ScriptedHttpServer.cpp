/*
 * Runs a loopback HTTP listener on a background thread that takes one connection at a time. Each
 * round checks the stop flag, polls briefly, accepts, reads one request, records it and answers
 * with a copy of the current reply. Test threads and the server thread share the reply, the
 * request list and the stop flag under one mutex, and a condition variable wakes tests waiting for
 * requests. Until a reply is set, the default one sends no bytes and just closes.
 */
#include "ScriptedHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zeltest {

namespace {

// Short poll slices let the loops notice the stop flag or a passed deadline soon after it happens.
constexpr int kPollMs = 50;
constexpr auto kRequestReadLimit = std::chrono::seconds(5);

// The Content-Length of a request head; 0 when it has none.
std::size_t RequestBodyLength(const std::string& head) {
    std::size_t lineStart = head.find("\r\n");
    // The caller's head ends in CRLF, so the last match stops the loop: "GET / HTTP/1.1\r\n"
    // matches at 14, and 14 + 2 equals its size of 16, giving 0.
    while (lineStart != std::string::npos && lineStart + 2 < head.size()) {
        lineStart += 2;
        static const char kName[] = "Content-Length:";
        if (strncasecmp(head.c_str() + lineStart, kName, sizeof(kName) - 1) == 0) {
            return std::strtoul(head.c_str() + lineStart + sizeof(kName) - 1, nullptr, 10);
        }
        lineStart = head.find("\r\n", lineStart);
    }
    return 0;
}

// Reads one whole request (head, then as many body bytes as it announces); bounded in time.
std::string ReadRequest(int fd) {
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + kRequestReadLimit;
    // The largest size_t stands for "head not complete yet", so the size test cannot end the loop
    // before the blank line arrives.
    std::size_t wanted = std::string::npos;
    while (data.size() < wanted && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(got));
        const std::size_t headEnd = data.find("\r\n\r\n");
        if (wanted == std::string::npos && headEnd != std::string::npos) {
            // With the blank line found at 40 and a Content-Length of 10, wanted is 40 + 4 + 10 =
            // 54. The + 2 keeps the last header's CRLF.
            wanted = headEnd + 4 + RequestBodyLength(data.substr(0, headEnd + 2));
        }
    }
    return data;
}

void SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // hung up into an error return instead of a SIGPIPE that would end the test process.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

} // namespace

std::unique_ptr<ScriptedHttpServer> ScriptedHttpServer::Start() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0; // the kernel picks a free port
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("ScriptedHttpServer");
        if (fd >= 0) {
            ::close(fd);
        }
        return nullptr;
    }
    return std::unique_ptr<ScriptedHttpServer>(new ScriptedHttpServer(fd, ntohs(address.sin_port)));
}

// The thread starts inside the initializer list, so m_thread must stay the last member declared:
// Serve() uses the others at once.
ScriptedHttpServer::ScriptedHttpServer(int listenFd, int port)
    : m_listenFd(listenFd), m_port(port), m_thread([this] { Serve(); }) {}

ScriptedHttpServer::~ScriptedHttpServer() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    // Joining comes before the closes because the thread still uses these descriptors; a
    // connection in progress is finished first.
    m_thread.join();
    for (int fd : m_heldOpen) {
        ::close(fd);
    }
    ::close(m_listenFd);
}

std::string ScriptedHttpServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void ScriptedHttpServer::SetReply(Reply reply) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_reply = std::move(reply);
}

std::vector<std::string> ScriptedHttpServer::Requests() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_requests;
}

bool ScriptedHttpServer::WaitForRequests(std::size_t count,
                                         std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> hold(m_lock);
    // Counts requests since the start, so ones already received satisfy the wait at once; false
    // means the timeout passed first.
    return m_changed.wait_for(hold, timeout, [&] { return m_requests.size() >= count; });
}

ScriptedHttpServer::Reply ScriptedHttpServer::Answer(const std::string& statusLine,
                                                     const std::string& body,
                                                     const std::vector<std::string>& headers,
                                                     bool withLength) {
    std::string text = statusLine + "\r\n";
    for (const std::string& header : headers) {
        text += header + "\r\n";
    }
    if (withLength) {
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    text += "Connection: close\r\n\r\n" + body;
    return Reply{text};
}

void ScriptedHttpServer::Serve() {
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_stop) {
                return;
            }
        }
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            ServeOne(fd);
        }
    }
}

void ScriptedHttpServer::ServeOne(int fd) {
    const std::string request = ReadRequest(fd);
    Reply reply;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Recorded before the reply goes out, so a client holding its answer finds its request
        // listed. Cut-off or empty requests are recorded too.
        m_requests.push_back(request);
        reply = m_reply;
    }
    m_changed.notify_all();
    // For 100 reply bytes, a stallAfter of 20 sends 20, while 500 sends all 100 and still holds
    // the connection open.
    const std::size_t count = std::min(reply.stallAfter, reply.bytes.size());
    SendAll(fd, reply.bytes.data(), count);
    if (reply.stallAfter != std::string::npos) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_heldOpen.push_back(fd);
        return;
    }
    // Let the client read everything and close first; closing with its bytes unread could
    // reset the connection and lose the end of the reply.
    ::shutdown(fd, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + kRequestReadLimit;
    char scratch[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) > 0 && ::recv(fd, scratch, sizeof scratch, 0) <= 0) {
            break;
        }
    }
    ::close(fd);
}

} // namespace zeltest
