/*
 * Relays TCP between clients and an upstream port on loopback, from one thread that also imposes
 * the faults. The test's calls only store requests, in atomics or, for injected bytes, in strings
 * under a mutex, and the thread acts on them in a later pass of its loop. A pass accepts at most
 * one connection, carries out a pending cut, answers garbage clients, hands out injections, then
 * pumps both directions of each link. Links and garbage clients need no lock, because outside that
 * thread they are touched only after the destructor has joined it.
 */
#include "FaultProxy.h"

#include "PeerUtil.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zeltest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBufferBytes = 32 * 1024;
constexpr size_t kChunk = 16 * 1024;
// S0 is 1 byte, S1 and S2 are 1536 each: 3073 bytes before the server's first chunk.
constexpr size_t kServerHandshake = 1 + 1536 + 1536;
// Being the largest size_t, it also never wins the std::min in Pump, so a pipe with nothing to
// inject has its reads limited only by budget and chunk size.
constexpr size_t kNever = SIZE_MAX;

void SetSmallBuffers(int fd) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kBufferBytes, sizeof kBufferBytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kBufferBytes, sizeof kBufferBytes);
}

// Lingering for zero seconds makes close drop unsent data and send RST, where a plain close would
// normally end with FIN.
void Reset(int fd) {
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

} // namespace

// One direction: bytes read from `from`, waiting (with their arrival time) to go to `to`.
struct FaultProxy::Pipe {
    // The two pipes of a link share its two sockets crosswise (up.from is down.to), so closing
    // `from` of both pipes closes each socket exactly once.
    int from = -1;
    int to = -1;
    struct Chunk {
        Clock::time_point arrived;
        std::string bytes;
    };
    std::deque<Chunk> waiting;
    // Fractional, so credit too small for a whole byte carries over to the next tick.
    double allowance = 0; // bytes the throttle lets through now
    bool eof = false;     // `from` has closed: shut `to` once everything went
    bool shut = false;
    std::string inject; // the test's bytes, after `untilInject` more read
    size_t untilInject = kNever;
};

struct FaultProxy::Link {
    Pipe up;      // client to server
    Pipe down;    // server to client
    int held = 0; // bytes from the client waiting in the proxy's receive buffer (black-hole)
    bool dead = false;
};

std::unique_ptr<FaultProxy> FaultProxy::Start(int upstreamPort, int port) {
    std::unique_ptr<FaultProxy> proxy(new FaultProxy());
    proxy->m_upstreamPort = upstreamPort;
    proxy->m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int yes = 1;
    setsockopt(proxy->m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    SetSmallBuffers(proxy->m_listen); // accepted sockets inherit them
    sockaddr_in address = LoopbackAddress(port);
    socklen_t length = sizeof address;
    // On failure the unique_ptr destroys the proxy; its destructor copes with a thread that never
    // started and a listener that was never opened.
    if (proxy->m_listen < 0 ||
        bind(proxy->m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(proxy->m_listen, 16) != 0 ||
        getsockname(proxy->m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "FaultProxy: cannot listen: %d\n", errno);
        return nullptr;
    }
    proxy->m_port = ntohs(address.sin_port);
    // Started last: the thread reads the listener and upstream port without a lock, so both must
    // be set before it exists.
    proxy->m_thread = std::thread([p = proxy.get()] { p->Run(); });
    return proxy;
}

FaultProxy::~FaultProxy() {
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Only after the join, since until then the thread may still be using these sockets.
    for (const auto& link : m_links) {
        close(link->up.from);
        close(link->down.from);
    }
    for (const GarbageClient& client : m_garbageClients) {
        close(client.fd);
    }
    if (m_listen >= 0) {
        close(m_listen);
    }
}

void FaultProxy::BlackHole() {
    m_blackHole = true;
}

// A one-shot request: Run swaps the flag back, so several calls before that pass make a single
// cut. A connection accepted in the same pass is reset as well.
void FaultProxy::Cut() {
    m_cut = true;
}

void FaultProxy::Throttle(int kbitPerSecond) {
    m_kbit = kbitPerSecond;
}

void FaultProxy::Delay(std::chrono::milliseconds delay) {
    m_delayMs = delay.count();
}

void FaultProxy::AnswerWithGarbage(Garbage garbage) {
    m_garbage = garbage;
}

// Replaces earlier bytes and stays set for later connections, whereas InjectNow appends and its
// bytes are handed out once.
void FaultProxy::InjectAfterHandshake(std::string bytes) {
    std::lock_guard lock(m_injectMutex);
    m_afterHandshake = std::move(bytes);
}

void FaultProxy::InjectNow(std::string bytes) {
    std::lock_guard lock(m_injectMutex);
    m_now += bytes;
}

void FaultProxy::TakeInjections() {
    std::lock_guard lock(m_injectMutex);
    if (m_now.empty()) {
        return;
    }
    // With no link open the bytes are dropped. A link still waiting to inject after its handshake
    // sends those bytes now too, ahead of these.
    for (const auto& link : m_links) {
        link->down.inject += m_now;
        link->down.untilInject = 0;
    }
    m_now.clear();
}

Clock::time_point FaultProxy::LastAccepted() const {
    return Clock::time_point(Clock::duration(m_lastAccepted.load()));
}

Clock::time_point FaultProxy::LastClientByteBeforeLastAccept() const {
    return Clock::time_point(Clock::duration(m_lastClientByteBeforeAccept.load()));
}

void FaultProxy::Note(std::atomic<int64_t>& when) {
    when = Clock::now().time_since_epoch().count();
}

// The state must never be zero, or the output would be zeros for good; from a nonzero seed
// xorshift never reaches zero.
std::string FaultProxy::Noise(size_t size) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        m_noise ^= m_noise << 13; // xorshift32: the same noise every run
        m_noise ^= m_noise >> 17;
        m_noise ^= m_noise << 5;
        byte = static_cast<char>(m_noise);
    }
    return bytes;
}

// Leaves the garbage mode, pending injections and a requested cut as they are.
void FaultProxy::Restore() {
    m_kbit = 0;
    m_delayMs = 0;
    m_blackHole = false;
}

void FaultProxy::AcceptOne() {
    const int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) {
        return;
    }
    // Copied before the new connection is read, so the value still belongs to the earlier ones.
    m_lastClientByteBeforeAccept = m_lastClientByte.load();
    Note(m_lastAccepted);
    ++m_accepted;
    const Garbage garbage = m_garbage.load();
    if (garbage == Garbage::AtOnceThenClose) {
        const std::string noise = Noise(4096);
        send(client, noise.data(), noise.size(), MSG_NOSIGNAL);
        close(client);
        return;
    }
    if (garbage != Garbage::None) {
        m_garbageClients.push_back({client, false});
        return;
    }
    // Left blocking so that connect reports its result at once; O_NONBLOCK follows below, because
    // Pump must not stall the other links.
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    SetSmallBuffers(server);
    const sockaddr_in address = LoopbackAddress(m_upstreamPort);
    if (server < 0 ||
        connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // An unreachable upstream shows to the client as a reset after its connection was accepted
        // and counted.
        Reset(client);
        if (server >= 0) {
            close(server);
        }
        return;
    }
    fcntl(server, F_SETFL, fcntl(server, F_GETFL) | O_NONBLOCK);
    // Without this, Nagle's algorithm could hold small writes back until an ACK and add delays the
    // test never asked for.
    const int yes = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    auto link = std::make_unique<Link>();
    link->up.from = link->down.to = client;
    link->up.to = link->down.from = server;
    {
        std::lock_guard lock(m_injectMutex);
        if (!m_afterHandshake.empty()) {
            // Copied, not moved: the next connection needs the same bytes.
            link->down.inject = m_afterHandshake;
            link->down.untilInject = kServerHandshake;
        }
    }
    m_links.push_back(std::move(link));
}

// During a black-hole nothing is read, so a growing count of unread bytes is the only sign that
// the client still gets data through. Counts of 0, 1000, 1000, 1500 over four passes note the time
// at the second and the fourth.
void FaultProxy::NoteHeldBytes(Link& link) {
    int held = 0;
    if (ioctl(link.up.from, SIOCINQ, &held) == 0 && held > link.held) {
        Note(m_lastClientByte);
    }
    link.held = held;
}

void FaultProxy::AnswerGarbage() {
    std::erase_if(m_garbageClients, [this](GarbageClient& client) {
        char bytes[4096];
        const ssize_t got = read(client.fd, bytes, sizeof bytes);
        // A read with nothing to fetch gives EAGAIN and keeps the client; end of stream or a real
        // error closes and removes it.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            close(client.fd);
            return true;
        }
        if (got > 0) {
            std::string noise = Noise(2 * size_t(got));
            // The mode is looked up at the client's first answer, not when it was accepted.
            if (!client.answered && m_garbage == Garbage::AnswerPastVersion) {
                noise[0] = 3;
            }
            client.answered = true;
            send(client.fd, noise.data(), noise.size(), MSG_NOSIGNAL); // what does not fit is lost
        }
        return false;
    });
}

// One pass for one direction: add throttle credit, queue a due injection, read at most once, send
// the chunks whose delay has passed, then pass on a close. It returns the bytes read, which Run
// uses to time the client's last byte.
size_t FaultProxy::Pump(Pipe& pipe, Clock::time_point now, double seconds) {
    if (m_blackHole) {
        return 0; // nothing read, nothing written: the sockets' windows close
    }
    size_t taken = 0;
    const int kbit = m_kbit.load();
    const double rate = kbit * 1000.0 / 8; // bytes per second, 0 = free
    if (rate > 0) {
        // At most a tenth of a second of credit: a throttle does not burst.
        pipe.allowance = std::min(pipe.allowance + rate * seconds, std::max(rate / 10, 1.0));
    }
    size_t budget = rate > 0 ? static_cast<size_t>(pipe.allowance) : kChunk;
    if (pipe.untilInject == 0) {
        // Queued behind what was read before it, so it keeps its place in the stream and is
        // delayed like the rest, but uses no throttle credit.
        pipe.waiting.push_back({now, std::move(pipe.inject)});
        pipe.inject.clear();
        pipe.untilInject = kNever;
    }
    // A zero budget must skip the read, since a read of size 0 returns 0 and would pass for end of
    // stream. Stopping at 64 chunks bounds the bytes read and queued to 1 MiB; beyond that the
    // sender feels the back-pressure.
    if (!pipe.eof && budget > 0 && pipe.waiting.size() < 64) {
        // Capping at untilInject ends a read exactly on the boundary: with 3073 bytes to go, no
        // read takes more, and the pass after it reaches 0 injects.
        std::string bytes(std::min({budget, kChunk, pipe.untilInject}), '\0');
        const ssize_t got = read(pipe.from, bytes.data(), bytes.size());
        if (got > 0) {
            taken = size_t(got);
            bytes.resize(taken);
            if (pipe.untilInject != kNever) {
                pipe.untilInject -= taken;
            }
            pipe.waiting.push_back({now, std::move(bytes)});
            if (rate > 0) {
                pipe.allowance -= double(got);
            }
        } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            pipe.eof = true;
        }
    }
    const auto delay = std::chrono::milliseconds(m_delayMs.load());
    // The delay is applied when sending, so changing it also moves chunks already queued.
    while (!pipe.waiting.empty() && pipe.waiting.front().arrived + delay <= now) {
        std::string& bytes = pipe.waiting.front().bytes;
        const ssize_t sent = send(pipe.to, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // The receiver is gone: dropping the queue lets the shutdown below go ahead.
                pipe.eof = true;
                pipe.waiting.clear();
            }
            break;
        }
        // After a partial send the rest stays in front with its old arrival time and goes first in
        // the next pass.
        bytes.erase(0, size_t(sent));
        if (!bytes.empty()) {
            break;
        }
        pipe.waiting.pop_front();
    }
    // Only the writing half is closed, so the opposite direction can still finish.
    if (pipe.eof && pipe.waiting.empty() && !pipe.shut) {
        shutdown(pipe.to, SHUT_WR);
        pipe.shut = true;
    }
    return taken;
}

void FaultProxy::Run() {
    Clock::time_point last = Clock::now();
    while (!m_stop) {
        // A short tick (up to 16 KiB a direction: 3 MB/s): delays and throttles are timed by
        // it, and a held-back direction is tried again without spinning.
        pollfd listening{m_listen, POLLIN, 0};
        // Only the listener is polled; the links are tried every pass, ready or not, and a new
        // connection merely cuts the wait short.
        if (poll(&listening, 1, 5) > 0 && (listening.revents & POLLIN)) {
            AcceptOne();
        }
        if (m_cut.exchange(false)) {
            for (const auto& link : m_links) {
                Reset(link->up.from);
                Reset(link->down.from);
            }
            m_links.clear();
        }
        const Clock::time_point now = Clock::now();
        // Measured rather than assumed to be 5 ms, so the throttle keeps its rate when a pass
        // takes longer.
        const double seconds = std::chrono::duration<double>(now - last).count();
        last = now;
        AnswerGarbage();
        TakeInjections();
        for (const auto& link : m_links) {
            if (m_blackHole) {
                NoteHeldBytes(*link);
            } else {
                // Starts the next black-hole from zero, so bytes it finds waiting count as new.
                link->held = 0;
            }
            if (Pump(link->up, now, seconds) > 0) {
                Note(m_lastClientByte);
            }
            Pump(link->down, now, seconds);
            link->dead = link->up.shut && link->down.shut;
        }
        std::erase_if(m_links, [](const std::unique_ptr<Link>& link) {
            if (link->dead) {
                close(link->up.from);
                close(link->down.from);
            }
            return link->dead;
        });
    }
}

} // namespace zeltest
