// While a connection is being opened, the link watch keeps the new socket to the server in
// quick-acknowledgement mode (the kernel leaves it by itself, so each call sets it again)
// and leaves every socket that was open before alone.

#include "output/CLinkWatch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace rtmpcastrel;

namespace {

// A loopback listener and connections to it, closed at the end.
class LoopbackLink : public ::testing::Test {
protected:
    void SetUp() override {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        ASSERT_EQ(listen(m_listener, 4), 0);
        ASSERT_EQ(getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        m_address = address;
    }
    void TearDown() override {
        for (const int fd : m_fds) {
            close(fd);
        }
        close(m_listener);
    }
    int Connect() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        m_fds.push_back(fd);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address), 0);
        return fd;
    }
    int32_t Port() const { return ntohs(m_address.sin_port); }
    // Delayed acknowledgements, as the kernel chooses for an exchange that looks interactive.
    static void DelayAcks(int fd) {
        const int off = 0;
        ASSERT_EQ(setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off), 0);
    }
    static int QuickAck(int fd) {
        int value = -1;
        socklen_t length = sizeof value;
        getsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &value, &length);
        return value;
    }

    int m_listener = -1;
    sockaddr_in m_address{};
    std::vector<int> m_fds;
};

} // namespace

TEST_F(LoopbackLink, TheNewSocketToTheServerAcknowledgesAtOnceAgainOnEveryCall) {
    const int older = Connect();
    DelayAcks(older);
    const std::set<int> before = CLinkWatch::OpenDescriptors();
    CLinkWatch watch(std::chrono::seconds(3));
    watch.AcknowledgeAtOnce(before, Port()); // nothing connected yet: nothing to do
    const int opened = Connect();
    for (int call = 0; call < 2; ++call) {
        DelayAcks(opened);
        watch.AcknowledgeAtOnce(before, Port());
        EXPECT_EQ(QuickAck(opened), 1) << "call " << call;
    }
    EXPECT_EQ(QuickAck(older), 0) << "a socket open before the connection was touched";
}

TEST_F(LoopbackLink, ASocketToAnotherPortIsLeftAlone) {
    const std::set<int> before = CLinkWatch::OpenDescriptors();
    const int opened = Connect();
    DelayAcks(opened);
    CLinkWatch watch(std::chrono::seconds(3));
    watch.AcknowledgeAtOnce(before, Port() + 1);
    EXPECT_EQ(QuickAck(opened), 0);
}

// A connection that is not TCP (SRT) has no port to find its socket by; whatever another
// thread opens meanwhile (the sound server's local socket) is not it, or the reconnection
// would probe that socket's address and never find the path back.
TEST_F(LoopbackLink, WithoutAPortNoSocketIsWatched) {
    const std::set<int> before = CLinkWatch::OpenDescriptors();
    m_fds.push_back(socket(AF_INET, SOCK_DGRAM, 0));
    Connect();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    m_fds.insert(m_fds.end(), {pair[0], pair[1]});
    CLinkWatch watch(std::chrono::seconds(3));
    watch.Attach(before, -1);
    EXPECT_FALSE(watch.Endpoints().Known());
    LinkLoad load;
    EXPECT_FALSE(watch.Load(&load));
    watch.Attach(before, Port());
    EXPECT_TRUE(watch.Endpoints().Known()) << "the TCP connection is still found by its port";
}
