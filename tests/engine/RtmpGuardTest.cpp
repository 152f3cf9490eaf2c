// The RTMP guard: its reader of what a server sends, fed the chunk streams of working and of
// hostile servers, and the relay itself between a client and a server on the loopback.

#include "output/guard/CRtmpGuard.h"
#include "output/guard/CRtmpServerReader.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace rtmpcastrel;

namespace {

constexpr uint8_t kSetChunkSize = 1;
constexpr uint8_t kAbort = 2;
constexpr uint8_t kWindowAck = 5;
constexpr uint8_t kCommand = 0x14;

std::string BigEndian(uint32_t value, int bytes) {
    std::string out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return out;
}

std::string BasicHeader(int format, uint32_t stream) {
    const auto first = [format](uint32_t low) { return std::string(1, char(format << 6 | low)); };
    if (stream < 64) {
        return first(stream);
    }
    if (stream < 320) {
        return first(0) + char(stream - 64);
    }
    return first(1) + char((stream - 64) & 0xFF) + char((stream - 64) >> 8);
}

// The chunks of one message on chunk stream `stream` at `chunkSize`, of which only the first
// `sent` payload bytes go out (all of them by default): format 0, then format 3. A timestamp
// of 0xFFFFFF or more is extended, in every chunk.
std::string Message(uint32_t stream, uint8_t type, uint32_t length, uint32_t chunkSize,
                    uint32_t sent = UINT32_MAX, uint32_t timestamp = 0,
                    const std::string& payload = {}) {
    const bool extended = timestamp >= 0xFFFFFF;
    std::string out = BasicHeader(0, stream) + BigEndian(extended ? 0xFFFFFF : timestamp, 3) +
                      BigEndian(length, 3) + char(type) + std::string(4, '\0');
    sent = std::min(sent, length);
    for (uint32_t at = 0; at < sent || (at == 0 && length == 0);) {
        if (at > 0) {
            out += BasicHeader(3, stream);
        }
        if (extended) {
            out += BigEndian(timestamp, 4);
        }
        const uint32_t take = std::min(chunkSize, sent - at);
        out += at < payload.size() ? payload.substr(at, take) : std::string(take, 'x');
        at += take;
        if (take == 0) {
            break;
        }
    }
    return out;
}

std::string SetChunkSize(uint32_t size, uint32_t chunkSize = 128) {
    return Message(2, kSetChunkSize, 4, chunkSize, UINT32_MAX, 0, BigEndian(size, 4));
}

std::string Handshake() {
    return std::string(1, '\3') + std::string(2 * 1536, 'h');
}

// Messages begun on `count` chunk streams from `first` on, none finished.
std::string Begun(uint32_t first, int count, uint32_t length, uint32_t chunkSize = 128) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += Message(first + uint32_t(i), kCommand, length, chunkSize, chunkSize);
    }
    return out;
}

// What nginx-rtmp and its kind send a publisher: window size, chunk size, a command result,
// a status, and a larger message over several chunks.
std::string WorkingServer() {
    return Handshake() + Message(2, kWindowAck, 4, 128) + SetChunkSize(4096) +
           Message(3, kCommand, 300, 4096) + Message(5, kCommand, 180, 4096) +
           Message(3, kCommand, 10000, 4096);
}

struct ReaderCase {
    const char* name;
    std::string bytes;
    bool accepted;
};

void PrintTo(const ReaderCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<ReaderCase> ReaderCases() {
    std::vector<ReaderCase> cases = {
        {"AWorkingServer", WorkingServer(), true},
        {"EightOpenMessages", Handshake() + Begun(64, 8, 60000), true},
        {"NineOpenMessages", Handshake() + Begun(64, 9, 600), false},
        {"AFloodOverTheThreeByteIds", Handshake() + Begun(64, 65535, 65536), false},
        // Finished messages hold nothing: as many streams as a server likes, one at a time.
        {"ManyStreamsEachFinished",
         [] {
             std::string out = Handshake();
             for (uint32_t stream = 3; stream < 2000; ++stream) {
                 out += Message(stream, kCommand, 300, 128);
             }
             return out;
         }(),
         true},
        {"AMessageOfOneMebibyte", Handshake() + Begun(3, 1, 1 << 20), true},
        {"AMessageAboveOneMebibyte", Handshake() + Begun(3, 1, (1 << 20) + 1), false},
        {"FourMebibytesOpen", Handshake() + Begun(3, 4, 1 << 20), true},
        {"MoreThanFourMebibytesOpen", Handshake() + Begun(3, 4, 1 << 20) + Begun(7, 1, 600), false},
        // libavformat keeps what an Abort names: it frees no slot.
        {"AnAbortFreesNothing",
         Handshake() + Begun(64, 8, 600) +
             Message(2, kAbort, 4, 128, UINT32_MAX, 0, BigEndian(64, 4)) + Begun(100, 1, 600),
         false},
        {"AZeroChunkSize", Handshake() + SetChunkSize(0), false},
        {"AChunkSizeAboveTwoToThe31", Handshake() + SetChunkSize(0x80000000u), false},
        {"ALengthChangedHalfWay", Handshake() + Begun(3, 1, 600) + Message(3, kCommand, 700, 128),
         false},
        // A chunk size of 1 makes every payload byte a chunk: read right, the nine messages
        // below are still nine.
        {"NineOpenAtAChunkSizeOfOne", Handshake() + SetChunkSize(1) + Begun(64, 9, 600, 1), false},
        // Extended timestamps come again in every chunk of the message: read right, the
        // message ends where it should and the next eight streams fit.
        {"ExtendedTimestampsInEveryChunk",
         Handshake() + Message(3, kCommand, 1000, 128, UINT32_MAX, 0x1000000) + Begun(64, 8, 600),
         true},
        {"ExtendedTimestampsThenNine",
         Handshake() + Message(3, kCommand, 1000, 128, UINT32_MAX, 0x1000000) + Begun(64, 9, 600),
         false},
    };
    return cases;
}

class ServerReader : public testing::TestWithParam<ReaderCase> {};

TEST_P(ServerReader, AcceptsWhatAWorkingServerSendsAndRefusesWhatHoldsTooMuch) {
    const ReaderCase& c = GetParam();
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    CRtmpServerReader whole;
    EXPECT_EQ(whole.Feed(bytes, c.bytes.size()), c.accepted) << whole.Refusal();
    // The same bytes as a socket may hand them out: the reader keeps its place between reads.
    CRtmpServerReader pieces;
    bool accepted = true;
    for (std::size_t at = 0; at < c.bytes.size(); at += 7) {
        accepted = pieces.Feed(bytes + at, std::min<std::size_t>(7, c.bytes.size() - at));
    }
    EXPECT_EQ(accepted, c.accepted) << pieces.Refusal();
    EXPECT_EQ(pieces.Refusal().empty(), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(Streams, ServerReader, testing::ValuesIn(ReaderCases()),
                         [](const testing::TestParamInfo<ReaderCase>& each) {
                             return std::string(each.param.name);
                         });

TEST(ServerReaderRefusal, StaysOnceGiven) {
    CRtmpServerReader reader;
    const std::string hostile = Handshake() + SetChunkSize(0);
    EXPECT_FALSE(reader.Feed(reinterpret_cast<const uint8_t*>(hostile.data()), hostile.size()));
    const std::string fine = Message(3, kCommand, 10, 128);
    EXPECT_FALSE(reader.Feed(reinterpret_cast<const uint8_t*>(fine.data()), fine.size()));
    EXPECT_EQ(reader.Refusal(), "an unusable chunk size");
}

// A server on the loopback for the guard to reach, and the client's side of the guard.
class GuardRelay : public testing::Test {
protected:
    void SetUp() override {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        ASSERT_EQ(listen(m_listener, 4), 0);
        ASSERT_EQ(getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        m_target.host = "127.0.0.1";
        m_target.port = ntohs(address.sin_port);
        ASSERT_TRUE(m_guard.Open(m_target, "", CRtmpGuard::Clock::now() + std::chrono::seconds(5),
                                 nullptr));
        m_server = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(m_server, 0);
        SetTimeouts(m_server);
    }
    void TearDown() override {
        if (m_client >= 0) {
            close(m_client); // as libavformat closes its end first
            m_client = -1;
        }
        m_guard.Close();
        for (const int fd : {m_server, m_listener}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    int GuardPort() const {
        const std::string url = m_guard.LocalUrl(); // rtmp://127.0.0.1:PORT
        return std::stoi(url.substr(url.rfind(':') + 1));
    }
    static int ConnectTo(int port) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        SetTimeouts(fd);
        return fd;
    }
    // Every wait is bounded: a relay that stops fails the case instead of hanging it.
    static void SetTimeouts(int fd) {
        const timeval limit{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    static void SendAll(int fd, const std::string& bytes) {
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Reads until `size` bytes came or the other side ended; what came.
    static std::string ReadUpTo(int fd, std::size_t size) {
        std::string bytes;
        char chunk[4096];
        while (bytes.size() < size) {
            const ssize_t got = recv(fd, chunk, std::min(sizeof chunk, size - bytes.size()), 0);
            if (got <= 0) {
                break;
            }
            bytes.append(chunk, std::size_t(got));
        }
        return bytes;
    }
    // True once the other side has ended the connection (a close or a reset).
    static bool Ended(int fd) {
        char byte;
        for (;;) {
            const ssize_t got = recv(fd, &byte, 1, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                return true;
            }
            if (got < 0) {
                return false; // the time-out
            }
        }
    }

    PublishTarget m_target;
    CRtmpGuard m_guard;
    int m_listener = -1;
    int m_server = -1;
    int m_client = -1;
};

} // namespace

TEST_F(GuardRelay, CarriesBothWaysUnchangedAndEndsTheConnectionOfAServerThatHoldsTooMuch) {
    m_client = ConnectTo(GuardPort());
    ASSERT_GE(m_client, 0);
    const std::string hello(1537, '\3'); // C0, C1
    SendAll(m_client, hello);
    EXPECT_EQ(ReadUpTo(m_server, hello.size()), hello);
    const std::string replies = WorkingServer();
    SendAll(m_server, replies);
    EXPECT_EQ(ReadUpTo(m_client, replies.size()), replies);
    // 256 KiB the other way: more than the guard and the loopback buffer together.
    const std::string media(256 * 1024, 'm');
    std::thread sender([&] { SendAll(m_client, media); });
    EXPECT_EQ(ReadUpTo(m_server, media.size()), media);
    sender.join();

    SendAll(m_server, Begun(64, 9, 600));
    EXPECT_TRUE(Ended(m_client));
    EXPECT_TRUE(Ended(m_server));
}

TEST_F(GuardRelay, AConnectionFromAnotherProcessIsNotRelayed) {
    const int port = GuardPort();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another program that found the port first: it gets nothing through.
        const int fd = ConnectTo(port);
        const bool refused = fd < 0 || (send(fd, "x", 1, MSG_NOSIGNAL), Ended(fd));
        _exit(refused ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    pollfd nothing{m_server, POLLIN, 0};
    EXPECT_EQ(poll(&nothing, 1, 0), 0) << "the stranger's byte reached the server";
    // The guard still waits for its own client.
    m_client = ConnectTo(port);
    ASSERT_GE(m_client, 0);
    SendAll(m_client, "ok");
    EXPECT_EQ(ReadUpTo(m_server, 2), "ok");
}

// A server with Nagle on holds its next small reply until our acknowledgement, which the
// kernel delays once the exchange looks interactive: until libavformat is through, the
// guard's socket to the server is put back into quick acknowledgements whenever the kernel
// leaves them.
TEST_F(GuardRelay, TheServersRepliesAreAcknowledgedAtOnceWhileOpening) {
    const int fd = m_guard.ServerSocket();
    const auto quick = [fd] {
        int value = -1;
        socklen_t length = sizeof value;
        getsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &value, &length);
        return value == 1;
    };
    m_client = ConnectTo(GuardPort());
    ASSERT_GE(m_client, 0);
    for (int round = 0; round < 2; ++round) {
        const int off = 0;
        ASSERT_EQ(setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off), 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!quick() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(quick()) << "round " << round;
    }
}
