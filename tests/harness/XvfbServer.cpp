/*
 * Runs Xvfb as a child process and learns its display number through a pipe. Start hands the write
 * end to the child, then blocks on the read end until a full line arrives, the child dies or time
 * runs out. Only then is the display name set, so a returned object has a usable one.
 */
#include "XvfbServer.h"

#include <cctype>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <unistd.h>

namespace zeltest {

namespace {

// Reads the display number that Xvfb writes (followed by a line break) once it accepts
// clients. "" on time-out or when the server dies first.
std::string ReadDisplayNumber(int fd, ChildProcess& server) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !server.Running()) {
            return "";
        }
        pollfd wait{fd, POLLIN, 0};
        // Waits at most 100 ms at a time, so the loop soon notices a dead server instead of
        // sitting out the whole time-out.
        if (poll(&wait, 1, static_cast<int>(std::min<long>(left.count(), 100))) <= 0) {
            continue;
        }
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got <= 0) {
            return "";
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    // The number may arrive in pieces; "99\n" becomes "99", while a bare line break gives "",
    // which Start treats as failure.
    text.resize(text.find('\n'));
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return "";
        }
    }
    return text;
}

} // namespace

std::unique_ptr<XvfbServer> XvfbServer::Start(int width, int height) {
    auto server = std::unique_ptr<XvfbServer>(new XvfbServer());
    server->m_width = width;
    server->m_height = height;
    int fds[2];
    if (server->m_dir.Path().empty() || pipe2(fds, O_CLOEXEC) != 0) {
        std::cerr << "zeltest: Xvfb: no private folder or pipe\n";
        return nullptr;
    }
    ChildProcess::Options options;
    options.argv = {
        "Xvfb",      "-displayfd", "3",
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp",        "-noreset"};
    options.logPath = server->m_dir.File("xvfb.log");
    // The "3" after -displayfd relies on this descriptor having number 3 in the child.
    options.passFds = {fds[1]};
    server->m_process = ChildProcess::Start(options);
    // With the parent's copy closed, the read end reports end of file once the child's copy is
    // gone.
    close(fds[1]);
    std::string number;
    if (server->m_process) {
        number = ReadDisplayNumber(fds[0], *server->m_process);
    }
    close(fds[0]);
    if (number.empty()) {
        std::cerr << "zeltest: Xvfb did not become ready:\n" << server->Log() << "\n";
        // Dropping the object here runs its destructor, which stops a child that started but never
        // became ready.
        return nullptr;
    }
    server->m_display = ":" + number;
    return server;
}

XvfbServer::~XvfbServer() {
    Stop();
}

std::string XvfbServer::Log() const {
    return ReadTextFile(m_dir.File("xvfb.log"));
}

void XvfbServer::Stop() {
    if (m_process) {
        m_process->Stop();
    }
}

} // namespace zeltest
