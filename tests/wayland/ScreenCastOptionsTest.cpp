/*
 * Checks the choice between portal and X11 capture, and the file that keeps the portal's restore
 * token. The choice is driven through the setting and two environment variables, swapped for each
 * row; the token is saved and loaded in a temporary folder while its permissions are watched.
 */
#include "capture/wayland/RestoreToken.h"
#include "capture/wayland/ScreenCastOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace rtmpcastrel;

namespace {

// Sets (or with nullptr unsets) an environment variable for one test, then puts it back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
            m_had = true;
        }
        // Null and "" differ: null removes the variable, "" leaves it set but empty, which the row
        // with an empty WAYLAND_DISPLAY relies on.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { m_had ? setenv(m_name, m_old.c_str(), 1) : unsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive this object; string literals do.
    const char* m_name;
    std::string m_old;
    // Tells a variable that was unset before from one that was set to an empty text.
    bool m_had = false;
};

// Gives 0 when the file cannot be examined, for instance because it is missing.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

} // namespace

TEST(CapturePathChoice, TheSettingWinsAndAutoFollowsTheSession) {
    struct Case {
        const char* setting;
        const char* waylandDisplay;
        const char* sessionType;
        bool portal;
    };
    const Case cases[] = {
        {"auto", "wayland-0", nullptr, true},  {"auto", nullptr, "wayland", true},
        {"auto", "", "x11", false},            {"", nullptr, nullptr, false},
        {"x11", "wayland-0", "wayland", false}, {"portal", nullptr, "x11", true},
        {"PORTAL", "wayland-0", nullptr, true}, // unknown text: auto
    };
    for (const Case& c : cases) {
        ScopedEnv display("WAYLAND_DISPLAY", c.waylandDisplay);
        ScopedEnv type("XDG_SESSION_TYPE", c.sessionType);
        EXPECT_EQ(UsesPortal(ParseCapturePath(c.setting)), c.portal)
            << c.setting << " / " << (c.waylandDisplay ? c.waylandDisplay : "-") << " / "
            << (c.sessionType ? c.sessionType : "-");
    }
}

TEST(RestoreTokenFile, KeptForTheUserAloneAndReplacedWhole) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/zeltokenXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/screencast_token";
    EXPECT_EQ(LoadRestoreToken(path), "");

    // An older file that others could read stays readable by the user alone once replaced.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 24 characters and a newline, longer than "fresh", so an overwrite without truncation would
    // leave a tail behind.
    ASSERT_EQ(write(fd, "old-token-that-is-longer\n", 25), 25);
    close(fd);
    // The umask may have narrowed the mode given to open, so it is set again here.
    chmod(path.c_str(), 0644);
    ASSERT_TRUE(SaveRestoreToken(path, "fresh"));
    EXPECT_EQ(LoadRestoreToken(path), "fresh");
    EXPECT_EQ(ModeOf(path), mode_t(0600));
    EXPECT_EQ(access((path + ".new").c_str(), F_OK), -1);

    // A folder that cannot be written keeps the old token.
    chmod(dir, 0500);
    if (geteuid() != 0) { // root writes anyway
        EXPECT_FALSE(SaveRestoreToken(path, "lost"));
        EXPECT_EQ(LoadRestoreToken(path), "fresh");
    }
    // Removing the file needs write permission on its folder.
    chmod(dir, 0700);
    unlink(path.c_str());
    rmdir(dir);
}
