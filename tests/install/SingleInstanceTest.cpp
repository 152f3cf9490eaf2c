// The single-instance hand-off on real local sockets in a private folder: a later start's
// message reaches the first, a crashed first start's leftovers are taken over, and a folder
// or a socket of another user is never used.

#include "platform/SingleInstance.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The usual uid of the unprivileged user on Linux; it stands for "another user" and must differ
// from the uid running the tests.
constexpr uid_t kNobody = 65534;

// Collects what a first start receives.
class Inbox {
public:
    // Takes the lock for each message, so the sink may be called from a thread other than the one
    // waiting in WaitFor.
    std::function<void(std::string)> Sink() {
        return [this](std::string message) {
            std::lock_guard guard(m_lock);
            m_messages.push_back(std::move(message));
            m_changed.notify_all();
        };
    }
    // Returns after ten seconds even if fewer messages came, so a lost message shows up as a
    // failed comparison instead of a hang. Messages are never removed: each call returns the full
    // list since the start, including those beyond count.
    std::vector<std::string> WaitFor(std::size_t count) {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(10),
                           [&] { return m_messages.size() >= count; });
        return m_messages;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_messages;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    // The fixture does not create this folder. Tests leave that to Claim, call PrepareOwnFolder,
    // or make it themselves with the mode or owner they want to try.
    std::string Folder() const { return m_dir.File("run"); }
    bool Exists(const std::string& name) const {
        // lstat looks at the name itself, so a dangling symbolic link would count as existing too.
        struct stat status {};
        return ::lstat((Folder() + "/" + name).c_str(), &status) == 0;
    }

    zeltest::TempDir m_dir{"zsi"};
};

TEST_F(SingleInstanceTest, LaterStartsHandTheirMessageToTheFirstAndEnd) {
    std::string failure;
    SingleInstance first(Folder(), "k");
    ASSERT_EQ(first.Claim("first", failure), SingleInstance::Role::Primary) << failure;
    Inbox inbox;
    first.Listen(inbox.Sink());

    // The embedded NULs and the newline check that the transfer keeps the full length and does not
    // end at a terminator or a line.
    const std::string withNuls("zelcast-start/1\0login\0a&b\0p\nw\0", 31);
    for (const std::string& message : {std::string("plain"), withNuls}) {
        // Destroyed at the end of each round. The next round still reaches the first start, so a
        // later start must not remove the socket or lock on its way out.
        SingleInstance later(Folder(), "k");
        EXPECT_EQ(later.Claim(message, failure), SingleInstance::Role::HandedOver) << failure;
    }
    EXPECT_EQ(inbox.WaitFor(2), (std::vector<std::string>{"plain", withNuls}));

    // Same folder but another key: the claim is tied to the key, so both can be primary at once.
    SingleInstance otherFiles(Folder(), "other");
    EXPECT_EQ(otherFiles.Claim("x", failure), SingleInstance::Role::Primary)
        << "another files folder runs a program of its own";

    // One byte over the limit. The result of its Claim is not checked; the proof is in the inbox,
    // where "after" must be the third message. Had the long one been delivered, it would stand in
    // that place.
    const std::string tooLong(SingleInstance::kMaxMessageBytes + 1, 'x');
    for (const std::string& message : {tooLong, std::string("after")}) {
        SingleInstance later(Folder(), "k");
        later.Claim(message, failure);
    }
    EXPECT_EQ(inbox.WaitFor(3), (std::vector<std::string>{"plain", withNuls, "after"}))
        << "a message over the limit is not handed over";
}

TEST_F(SingleInstanceTest, TheSocketOfACrashedFirstStartIsTakenOver) {
    std::string failure;
    ASSERT_TRUE(PrepareOwnFolder(Folder(), failure)) << failure;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must never return into the test runner, or the remaining tests would run twice.
    // SIGKILL ends it without destructors, so the socket stays on disk, while the kernel releases
    // the locks of the dead process.
    if (child == 0) {
        auto* crashed = new SingleInstance(Folder(), "k"); // never destroyed: it crashes
        std::string childFailure;
        if (crashed->Claim("x", childFailure) == SingleInstance::Role::Primary) {
            ::raise(SIGKILL);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells the two ways out apart: killed by the signal means the claim succeeded, a normal exit
    // with 1 means it did not.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not become the first start";
    ASSERT_TRUE(Exists("k.sock")) << "a crash leaves its socket behind";

    // Becoming primary is not enough; the later start below shows that the replaced socket really
    // accepts messages.
    SingleInstance next(Folder(), "k");
    ASSERT_EQ(next.Claim("x", failure), SingleInstance::Role::Primary) << failure;
    Inbox inbox;
    next.Listen(inbox.Sink());
    SingleInstance later(Folder(), "k");
    EXPECT_EQ(later.Claim("after the crash", failure), SingleInstance::Role::HandedOver)
        << failure;
    EXPECT_EQ(inbox.WaitFor(1), std::vector<std::string>{"after the crash"});
}

TEST_F(SingleInstanceTest, SocketAndLockGoWithTheFirstStart) {
    std::string failure;
    {
        // The inner scope runs the destructor before the checks, which is what removes both files
        // on an orderly end.
        SingleInstance first(Folder(), "k");
        ASSERT_EQ(first.Claim("x", failure), SingleInstance::Role::Primary) << failure;
        EXPECT_TRUE(Exists("k.sock"));
    }
    EXPECT_FALSE(Exists("k.sock"));
    EXPECT_FALSE(Exists("k.lock"));
    SingleInstance next(Folder(), "k");
    EXPECT_EQ(next.Claim("x", failure), SingleInstance::Role::Primary) << failure;
}

TEST_F(SingleInstanceTest, AFolderOpenToOthersIsNotUsed) {
    // Mode 0755 lets others read and enter the folder. Claim must refuse it before creating
    // anything, hence the checks for the lock and the socket.
    ASSERT_EQ(::mkdir(Folder().c_str(), 0755), 0);
    std::string failure;
    SingleInstance instance(Folder(), "k");
    EXPECT_EQ(instance.Claim("x", failure), SingleInstance::Role::Failed);
    EXPECT_NE(failure.find("closed to others"), std::string::npos) << failure;
    EXPECT_FALSE(Exists("k.lock"));
    EXPECT_FALSE(Exists("k.sock"));
}

TEST_F(SingleInstanceTest, AFolderOfAnotherUserIsNotUsed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a folder of another user";
    }
    // Closed to others, so the owner is the only thing wrong with this folder.
    ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0);
    ASSERT_EQ(::chown(Folder().c_str(), kNobody, kNobody), 0);
    std::string failure;
    SingleInstance instance(Folder(), "k");
    EXPECT_EQ(instance.Claim("x", failure), SingleInstance::Role::Failed);
    // Root could create the file in spite of the owner, so its absence shows that the folder was
    // judged first.
    EXPECT_FALSE(Exists("k.lock"));
}

// A program of another user holds the lock and serves the socket in our folder (as root may
// arrange): the later start must not send it the command line.
TEST_F(SingleInstanceTest, ASocketServedByAnotherUserGetsNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to serve a socket as another user";
    }
    std::string failure;
    ASSERT_TRUE(PrepareOwnFolder(Folder(), failure)) << failure;
    // Lets the child report that it is listening; without it the claim could run before the socket
    // exists.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::string lockPath = Folder() + "/k.lock";
    const std::string socketPath = Folder() + "/k.sock";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The alarm ends the child after 20 seconds if no connection comes, so the parent's waitpid
    // cannot wait forever. As before, it leaves only through _exit.
    if (child == 0) {
        ::alarm(20);
        // Opened while still root, since nobody could not enter the folder. The child holds the
        // lock until it exits, so the later start finds the place taken and turns to the socket.
        int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The peer credentials are those of listen(): bound as root, listening as nobody.
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0 ||
            ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0 || ::listen(server, 1) != 0) {
            ::_exit(2);
        }
        (void)!::write(ready[1], "r", 1);
        int connection = ::accept(server, nullptr, nullptr);
        // recv returns 0 only when the peer closes without sending anything, which gives exit code
        // 0. A single received byte gives 1.
        char byte = 0;
        ::_exit(connection >= 0 && ::recv(connection, &byte, 1, 0) == 0 ? 0 : 1);
    }
    char byte = 0;
    // Blocks until the child has written its byte, which it does after listen succeeded.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    SingleInstance later(Folder(), "k");
    // Neither HandedOver nor Primary: the lock is taken, and the one who serves the socket is not
    // accepted as a receiver.
    EXPECT_EQ(later.Claim("secret link", failure), SingleInstance::Role::Failed);
    EXPECT_NE(failure.find("another user"), std::string::npos) << failure;
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the other user's program received bytes (or failed to serve)";
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(InstanceFolderTest, TheRuntimeFolderElseTheSharedFallbackOfThisUser) {
    zeltest::TempDir runtime("zrt");
    const std::string fallback = "/tmp/zelcast-" + std::to_string(::geteuid());
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because the setenv below may invalidate the pointer; afterwards the pointer is only
    // compared with null.
    const std::string savedValue = saved != nullptr ? saved : "";
    std::string failure;

    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    // This call also creates the zelcast folder inside the runtime folder; the chmod that follows
    // depends on it.
    EXPECT_EQ(InstanceFolder(failure), runtime.Path() + "/zelcast") << failure;
    ASSERT_EQ(::chmod((runtime.Path() + "/zelcast").c_str(), 0755), 0);
    // The opened folder is passed over, not repaired. For uid 1000 the fallback would be
    // /tmp/zelcast-1000.
    EXPECT_EQ(InstanceFolder(failure), fallback) << "a runtime folder open to others";
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceFolder(failure), fallback) << "no runtime folder";

    // If the variable was not set before, the unsetenv above has already restored that state.
    if (saved != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    }
}

TEST(InstanceKeyTest, OneKeyPerFilesFolderHoweverItIsReached) {
    zeltest::TempDir dir("zkey");
    ASSERT_EQ(::mkdir(dir.File("files").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.File("files").c_str(), dir.File("link").c_str()), 0);
    const std::string key = InstanceKey(dir.File("files"));
    EXPECT_EQ(InstanceKey(dir.File("link")), key) << "through a symbolic link";
    // The doubled separator, the "." and the trailing slash all have to vanish before the key is
    // formed.
    EXPECT_EQ(InstanceKey(dir.Path() + "//./files/"), key) << "through another spelling";
    EXPECT_NE(InstanceKey(dir.Path()), key);
    // A folder that does not exist cannot be resolved through the file system, yet its key must
    // still be the same on each call.
    EXPECT_EQ(InstanceKey("/not/made/yet"), InstanceKey("/not/made/yet"));
    EXPECT_EQ(key.size(), 16u);
}

} // namespace
