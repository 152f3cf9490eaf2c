// The fault proxy between a client and an echo server on loopback: each fault as the client
// sees it. Lower bounds only where time is measured, upper bounds generous.

#include "FaultProxy.h"

#include "PeerUtil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zeltest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Echoes everything back on one accepted connection.
class EchoServer {
public:
    // Binding to port 0 gets a free port from the kernel. The thread starts last because Run reads
    // m_listen, and the socket already listens by then, so a client can connect before accept is
    // reached.
    EchoServer() {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = LoopbackAddress(0);
        socklen_t length = sizeof address;
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listen, 4);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~EchoServer() {
        // The shutdown wakes a thread still blocked in accept, which closing the descriptor alone
        // would not do on Linux; without it the join could hang.
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }
    int Port() const { return m_port; }

private:
    // Serves a single connection and returns. A later one stays in the listen backlog and gets no
    // echo, so tests that reconnect do not expect one from it.
    void Run() {
        const int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0) {
            return;
        }
        char buffer[4096];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
            // would end the whole test program.
            send(fd, buffer, size_t(got), MSG_NOSIGNAL);
        }
        close(fd);
    }

    int m_listen = -1;
    int m_port = -1;
    std::thread m_thread;
};

// Each test starts with a client already connected through a fresh proxy to a fresh echo server.
// Tests that change how new connections are treated call Connect again afterwards.
class FaultProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_proxy = FaultProxy::Start(m_echo.Port());
        ASSERT_NE(m_proxy, nullptr);
        Connect();
    }
    void TearDown() override { close(m_client); }

    // A new client connection in place of the one open.
    void Connect() {
        if (m_client >= 0) {
            close(m_client);
        }
        m_client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = LoopbackAddress(m_proxy->Port());
        ASSERT_EQ(connect(m_client, reinterpret_cast<const sockaddr*>(&address), sizeof address),
                  0);
    }

    void Send(const std::string& bytes) {
        ASSERT_EQ(send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Reads `count` bytes within `limit`; what came (shorter on a time-out, an error or EOF).
    std::string Receive(size_t count, std::chrono::milliseconds limit) {
        std::string bytes;
        const auto until = Clock::now() + limit;
        while (bytes.size() < count && Clock::now() < until) {
            // Polling in slices of 20 ms lets the loop recheck its deadline, so a silent peer
            // delays the return by little more than the limit.
            pollfd ready{m_client, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got =
                read(m_client, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (got <= 0) {
                // Keeps apart the two ways a connection ends: the errno for a failure such as a
                // reset, 0 for an orderly close.
                m_readError = got < 0 ? errno : 0;
                break;
            }
            bytes.append(buffer, size_t(got));
        }
        return bytes;
    }

    // Members are destroyed in reverse order, so the proxy goes before the server whose thread has
    // to be joined.
    EchoServer m_echo;
    std::unique_ptr<FaultProxy> m_proxy;
    int m_client = -1;
    // Stays -1 until a read fails or meets end of file; a mere time-out leaves it alone.
    int m_readError = -1;
};

TEST_F(FaultProxyTest, ForwardsBothWays) {
    Send("hello");
    EXPECT_EQ(Receive(5, 5s), "hello");
    EXPECT_EQ(m_proxy->Accepted(), 1);
}

TEST_F(FaultProxyTest, BlackHoleHoldsEverythingBackUntilRestore) {
    m_proxy->BlackHole();
    Send("held");
    // Silence for the full 500 ms shows the bytes are held; their arrival after Restore shows they
    // were not dropped.
    EXPECT_EQ(Receive(4, 500ms), "");
    m_proxy->Restore();
    EXPECT_EQ(Receive(4, 5s), "held");
}

TEST_F(FaultProxyTest, CutResetsTheClient) {
    Send("x");
    // The round trip proves that the connection is up on both sides of the proxy before it is cut.
    ASSERT_EQ(Receive(1, 5s), "x");
    m_proxy->Cut();
    EXPECT_EQ(Receive(1, 5s), "");
    EXPECT_EQ(m_readError, ECONNRESET);
}

TEST_F(FaultProxyTest, DelayHoldsEachByteBackThatLong) {
    m_proxy->Delay(300ms);
    // Taken before sending, so the measured time cannot come out shorter than the real delay.
    const auto sent = Clock::now();
    Send("late");
    EXPECT_EQ(Receive(4, 5s), "late");
    EXPECT_GE(Clock::now() - sent, 600ms) << "300 ms each way";
}

TEST_F(FaultProxyTest, ThrottleHoldsTheRate) {
    m_proxy->Throttle(80); // 10 000 bytes a second each way
    const std::string bytes(20000, 'z');
    const auto sent = Clock::now();
    Send(bytes);
    EXPECT_EQ(Receive(bytes.size(), 20s).size(), bytes.size());
    // The full transfer needs about 2 s at this rate; 1.5 s leaves room for an initial burst.
    EXPECT_GE(Clock::now() - sent, 1500ms) << "20 000 bytes at 10 000 a second";
}

TEST_F(FaultProxyTest, BlackHoleNotesTheLastByteThatLeftTheClient) {
    m_proxy->BlackHole();
    const auto before = Clock::now();
    Send(std::string(1000, 'b')); // into the proxy's receive buffer, not read
    const auto sent = Clock::now();
    std::this_thread::sleep_for(500ms);
    Connect();
    // The kernel can complete the client's connect before the proxy accepts it, so the test waits
    // for the second accept before reading the times noted there.
    ASSERT_TRUE(WaitUntil([&] { return m_proxy->Accepted() == 2; }, 5s));
    EXPECT_GE(m_proxy->LastClientByteBeforeLastAccept(), before);
    EXPECT_LE(m_proxy->LastClientByteBeforeLastAccept(), sent + 200ms);
    // The client was silent for 500 ms before reconnecting. A gap of at least 400 ms shows that
    // the time belongs to the last byte and not to the closing of the old connection.
    EXPECT_GE(m_proxy->LastAccepted() - m_proxy->LastClientByteBeforeLastAccept(), 400ms);
}

TEST_F(FaultProxyTest, GarbageAnswersEachByteWithTwoOfNoiseAndNothingReachesTheServer) {
    m_proxy->AnswerWithGarbage(FaultProxy::Garbage::Answer);
    // Replaces the connection from SetUp, which was opened before the garbage mode was set.
    Connect();
    const std::string question(100, 'q');
    Send(question);
    const std::string answer = Receive(200, 5s);
    EXPECT_EQ(answer.size(), 200u);
    EXPECT_EQ(answer.find(question), std::string::npos) << "not an echo";
    // The 100 bytes have already drawn their 200, so one more byte would mean that the question
    // also reached the echo server.
    EXPECT_EQ(Receive(1, 300ms), "") << "an echo followed the noise";
}

TEST_F(FaultProxyTest, GarbagePastVersionStartsWithTheRtmpVersion) {
    m_proxy->AnswerWithGarbage(FaultProxy::Garbage::AnswerPastVersion);
    Connect();
    // An RTMP client opens with one version byte and a 1536-byte block, 1537 in all. At two for
    // one, the answer is 3074 bytes.
    Send(std::string(1537, '\3'));
    const std::string answer = Receive(2 * 1537, 5s);
    ASSERT_EQ(answer.size(), 2u * 1537);
    EXPECT_EQ(answer[0], '\3');
}

TEST_F(FaultProxyTest, GarbageAtOnceThenCloses) {
    m_proxy->AnswerWithGarbage(FaultProxy::Garbage::AtOnceThenClose);
    Connect();
    // Nothing is sent first. Asking for more than the 4096 expected bytes makes Receive read on to
    // the close, which is what sets m_readError.
    EXPECT_EQ(Receive(8192, 5s).size(), 4096u);
    EXPECT_EQ(m_readError, 0) << "closed, not reset";
}

} // namespace
} // namespace zeltest
