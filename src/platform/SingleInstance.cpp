/*
 * Decides by a non-blocking file lock which process is the running one, then carries one message
 * from each later start to it over a Unix stream socket. Claim either takes the lock and opens the
 * listening socket, or connects to the holder, sends the message and waits for a one-byte answer.
 * In the holder, Listen starts a thread that polls the socket together with an eventfd, so
 * StopListening can wake and join it. The socket file is created and removed only while the lock
 * is held, which keeps two processes from touching it at once.
 */
#include "platform/SingleInstance.h"

#include "platform/ProgramThread.h"
#include "platform/XdgPaths.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kAck = 'K';
// A first start may hold the lock a moment before it listens; a later start waits this long.
constexpr auto kConnectPatience = std::chrono::seconds(5);
constexpr auto kConnectRetry = std::chrono::milliseconds(50);
// Applies to each single send or receive, not to the whole exchange.
constexpr int kIoTimeoutSeconds = 5;

// Reads errno when called, so callers that close a descriptor first save errno and put it back.
std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Refuses a path that leaves no room for the terminating NUL: with Linux's 108-byte sun_path, 107
// characters fit and 108 do not. A cut path would name a different socket.
bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The kernel supplies these credentials, so the peer cannot claim another uid. A failed query
// counts as a foreign user.
bool PeerIsThisUser(int socketFd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::geteuid();
}

void SetIoTimeouts(int socketFd, int seconds) {
    timeval timeout{seconds, 0};
    ::setsockopt(socketFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socketFd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// A stream send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer
// into an error return instead of a SIGPIPE that would end the process.
bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t written = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Reads to the end of the stream; false on an error, a time-out or more than limit bytes.
bool ReadAll(int fd, std::size_t limit, std::string& data) {
    char buffer[4096];
    while (true) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        data.append(buffer, static_cast<std::size_t>(got));
        // Checked after appending, so data may exceed the limit by up to one buffer before the
        // refusal; a message of exactly limit bytes still passes.
        if (data.size() > limit) {
            return false;
        }
    }
}

// A connected socket to the running program, or -1 (failure set).
int ConnectWithPatience(const std::string& socketPath, std::string& failure) {
    sockaddr_un address{};
    if (!FillAddress(socketPath, address)) {
        failure = "the socket path " + socketPath + " is too long";
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
    while (true) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            failure = SystemError("socket");
            return -1;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        const int error = errno;
        ::close(fd);
        // ENOENT means the socket file is not there yet; ECONNREFUSED means that it exists but
        // nobody listens on it. Both can occur between the holder's flock and its listen, so only
        // these are retried, every 50 ms until the 5 seconds are over. Other errors end the
        // attempt at once.
        const bool notYetListening = error == ENOENT || error == ECONNREFUSED;
        if (!notYetListening || std::chrono::steady_clock::now() >= deadline) {
            errno = error;
            failure = SystemError("cannot reach the running program at " + socketPath);
            return -1;
        }
        std::this_thread::sleep_for(kConnectRetry);
    }
}

} // namespace

SingleInstance::SingleInstance(std::string folder, std::string key)
    : m_folder(std::move(folder)), m_lockPath(m_folder + "/" + key + ".lock"),
      m_socketPath(m_folder + "/" + key + ".sock") {}

// The order matters: the thread is joined before its descriptors are closed, and the lock is
// released last. A process that did not become primary has no m_listenFd and so leaves the files
// alone.
SingleInstance::~SingleInstance() {
    StopListening();
    if (m_stopFd >= 0) {
        ::close(m_stopFd);
    }
    if (m_listenFd >= 0) {
        // Still under the lock: these are no other program's files.
        ::close(m_listenFd);
        ::unlink(m_socketPath.c_str());
        ::unlink(m_lockPath.c_str());
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
}

SingleInstance::Role SingleInstance::Claim(const std::string& message, std::string& failure) {
    if (!PrepareOwnFolder(m_folder, failure)) {
        return Role::Failed;
    }
    while (true) {
        // O_CLOEXEC keeps the descriptor out of executed programs, which would otherwise go on
        // holding the lock after this process ends. O_NOFOLLOW refuses a symbolic link in the lock
        // file's place.
        m_lockFd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_lockFd < 0) {
            failure = SystemError("cannot open " + m_lockPath);
            return Role::Failed;
        }
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            break;
        }
        if (LockFileIsCurrent()) {
            return BecomePrimary(failure) ? Role::Primary : Role::Failed;
        }
        // The first start removed the file as it ended, after this one opened it: try anew.
        ::close(m_lockFd);
    }
    const int error = errno;
    ::close(m_lockFd);
    m_lockFd = -1;
    if (error != EWOULDBLOCK) {
        errno = error;
        failure = SystemError("cannot lock " + m_lockPath);
        return Role::Failed;
    }
    return HandOver(message, failure) ? Role::HandedOver : Role::Failed;
}

// A lock belongs to the opened inode, not to the name. Suppose this process opened inode 10, the
// old holder unlinked it and ended, and a third process created inode 11 under the same path: both
// could then hold a lock. Comparing device and inode exposes this, and a missing path also counts
// as not current.
bool SingleInstance::LockFileIsCurrent() const {
    struct stat held {};
    struct stat named {};
    return ::fstat(m_lockFd, &held) == 0 && ::lstat(m_lockPath.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool SingleInstance::BecomePrimary(std::string& failure) {
    sockaddr_un address{};
    if (!FillAddress(m_socketPath, address)) {
        failure = "the socket path " + m_socketPath + " is too long";
        return false;
    }
    // Whoever made a socket file here held the lock; it is gone, so the file is stale.
    ::unlink(m_socketPath.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        failure = SystemError("cannot listen on " + m_socketPath);
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    // Set only once listening works, because Listen and the destructor take it as the sign of
    // being primary.
    m_listenFd = fd;
    return true;
}

bool SingleInstance::HandOver(const std::string& message, std::string& failure) const {
    if (message.size() > kMaxMessageBytes) {
        failure = "the command line is too long to hand over";
        return false;
    }
    int fd = ConnectWithPatience(m_socketPath, failure);
    if (fd < 0) {
        return false;
    }
    bool delivered = false;
    char ack = 0;
    if (!PeerIsThisUser(fd)) {
        failure = "the socket " + m_socketPath + " is served by another user; not used";
    } else {
        SetIoTimeouts(fd, kIoTimeoutSeconds);
        // Shutting down the write side marks the end of the message, as no length is sent; without
        // it the receiver would read on until its time-out. The answer comes back over the half
        // still open.
        delivered = WriteAll(fd, message) && ::shutdown(fd, SHUT_WR) == 0 &&
                    ::recv(fd, &ack, 1, 0) == 1 && ack == kAck;
        if (!delivered) {
            failure = "the running program did not take the command line";
        }
    }
    ::close(fd);
    return delivered;
}

void SingleInstance::Listen(std::function<void(std::string)> onMessage) {
    if (m_listenFd < 0 || m_listener.joinable()) {
        return;
    }
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_stopFd < 0) {
        std::perror("zelcast: eventfd for the instance socket");
        return;
    }
    // Stored before the thread starts, since Serve may call it immediately.
    m_onMessage = std::move(onMessage);
    m_listener = StartProgramThread("instance", [this] { Serve(); });
}

// After the join no callback is running any more. It must not be called from within onMessage, as
// the listening thread would then be joining itself.
void SingleInstance::StopListening() {
    if (m_listener.joinable()) {
        const std::uint64_t one = 1;
        if (::write(m_stopFd, &one, sizeof one) < 0) {
            std::perror("zelcast: stopping the instance socket");
        }
        m_listener.join();
    }
}

void SingleInstance::Serve() {
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    while (true) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("zelcast: waiting on the instance socket");
            return;
        }
        // Looked at before the socket, so a stop request wins over connections still waiting. The
        // eventfd is never read and therefore stays readable.
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            int connection = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                // Connections are served one after another on this thread; later ones wait in the
                // listen backlog.
                ServeOne(connection);
                ::close(connection);
            }
        }
    }
}

void SingleInstance::ServeOne(int connection) const {
    if (!PeerIsThisUser(connection)) {
        return; // another user's program hands nothing to ours
    }
    // A stuck sender must not hold up the next start for long.
    SetIoTimeouts(connection, kIoTimeoutSeconds);
    std::string message;
    if (!ReadAll(connection, kMaxMessageBytes, message)) {
        return;
    }
    // The answer is sent only after the callback returns, while the sender waits at most 5 seconds
    // for it, so onMessage should pass on long work.
    m_onMessage(std::move(message));
    ::send(connection, &kAck, 1, MSG_NOSIGNAL);
}

bool PrepareOwnFolder(const std::string& folder, std::string& failure) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        failure = SystemError("cannot create " + folder);
        return false;
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        failure = SystemError("cannot read " + folder);
        return false;
    }
    // lstat does not follow links, so a symbolic link fails the directory test even if its target
    // would qualify. Mode 0755 gives 055 under the mask and is refused; 0700 gives 0.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0) {
        failure = folder + " is not a folder of this user closed to others; not used";
        return false;
    }
    return true;
}

// Success is judged by the returned path: failure can still hold the reason the first folder was
// rejected when the second one is used.
std::string InstanceFolder(std::string& failure) {
    const std::string runtime = ProcessEnvironment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime.front() == '/' &&
        PrepareOwnFolder(runtime + "/zelcast", failure)) {
        return runtime + "/zelcast";
    }
    const std::string shared = "/tmp/zelcast-" + std::to_string(::geteuid());
    return PrepareOwnFolder(shared, failure) ? shared : std::string();
}

std::string InstanceKey(const std::string& filesDir) {
    // One folder reached through a link or a relative name is still one folder.
    std::string folder = filesDir;
    // When the path cannot be resolved, for instance because the folder does not exist yet, the
    // spelling itself is hashed, and "data" and "./data" get different keys.
    if (char* resolved = ::realpath(filesDir.c_str(), nullptr)) {
        folder = resolved;
        std::free(resolved);
    }
    // FNV-1a: stable across builds and runs, unlike std::hash.
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : folder) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    // Sixteen hexadecimal digits, padded with zeros, and the NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}
