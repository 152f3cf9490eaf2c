// The base folder rules of an installed program, each variable set, unset, empty and relative.

#include "platform/XdgPaths.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

using Environment = std::map<std::string, std::string>;

// The map is captured by value, so the lookup stays valid when it was built from a temporary such
// as LookupIn({}). A missing variable gives an empty string, just like one set to nothing, and the
// real environment is not touched.
EnvironmentLookup LookupIn(const Environment& environment) {
    return [environment](const char* name) {
        auto found = environment.find(name);
        return found != environment.end() ? found->second : std::string();
    };
}

// config and state are the results expected for the home /home/p.
struct BaseCase {
    const char* what;
    Environment environment;
    std::string config;
    std::string state;
};

TEST(XdgPathsTest, ConfigAndStateHomesFollowTheirVariablesElseTheHome) {
    const BaseCase cases[] = {
        {"both unset", {}, "/home/p/.config", "/home/p/.local/state"},
        {"both set",
         {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_STATE_HOME", "/st"}},
         "/cfg",
         "/st"},
        {"trailing separators dropped",
         {{"XDG_CONFIG_HOME", "/cfg//"}, {"XDG_STATE_HOME", "/st/"}},
         "/cfg",
         "/st"},
        {"empty counts as unset",
         {{"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}},
         "/home/p/.config",
         "/home/p/.local/state"},
        {"relative is invalid",
         {{"XDG_CONFIG_HOME", "cfg"}, {"XDG_STATE_HOME", "./st"}},
         "/home/p/.config",
         "/home/p/.local/state"},
        {"one set, the other not", {{"XDG_STATE_HOME", "/st"}}, "/home/p/.config", "/st"},
    };
    // The fallback is decided for each variable alone: with only XDG_STATE_HOME set to /st, the
    // state goes there while the configuration stays in /home/p/.config.
    for (const BaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(XdgConfigHome(LookupIn(c.environment), "/home/p"), c.config);
        EXPECT_EQ(XdgStateHome(LookupIn(c.environment), "/home/p"), c.state);
    }
}

TEST(XdgPathsTest, RootHomeGivesNoDoubleSeparator) {
    EXPECT_EQ(XdgConfigHome(LookupIn({}), "/"), "/.config");
    // The configuration folder points to a place that does not exist, so a user-dirs.dirs on this
    // machine cannot change the result.
    EXPECT_EQ(XdgVideosDir(LookupIn({{"XDG_CONFIG_HOME", "/nonexistent"}}), "/"), "/Videos");
}

TEST(XdgPathsTest, VideosFromTheVariableElseUserDirsElseTheHome) {
    zeltest::TempDir config("xdgvid");
    const Environment withConfig = {{"XDG_CONFIG_HOME", config.Path()}};
    // Has to run before the loop, which writes the file into the same folder.
    EXPECT_EQ(XdgVideosDir(LookupIn(withConfig), "/home/p"), "/home/p/Videos")
        << "no user-dirs.dirs";

    // $HOME stands for the home passed to the function, so "$HOME/Filme" becomes /home/p/Filme. A
    // trailing slash is dropped, and a path that is neither absolute nor under $HOME falls back to
    // /home/p/Videos.
    struct {
        const char* what;
        const char* line;
        std::string expected;
    } const cases[] = {
        {"under the home", "XDG_VIDEOS_DIR=\"$HOME/Filme\"", "/home/p/Filme"},
        {"absolute", "XDG_VIDEOS_DIR=\"/srv/rec/\"", "/srv/rec"},
        {"the home itself", "XDG_VIDEOS_DIR=\"$HOME\"", "/home/p"},
        {"relative is ignored", "XDG_VIDEOS_DIR=\"Filme\"", "/home/p/Videos"},
        {"another key only", "XDG_MUSIC_DIR=\"$HOME/Musik\"", "/home/p/Videos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening truncates the file, so no line from an earlier round remains, and the temporary
        // closes it before it is read. The comment and the desktop line in front make the reader
        // pass over lines that are not its own.
        std::ofstream(config.File("user-dirs.dirs"))
            << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
            << c.line << "\n";
        EXPECT_EQ(XdgVideosDir(LookupIn(withConfig), "/home/p"), c.expected);
    }

    // A copy that keeps the configuration folder and adds the variable; without it, the file left
    // by the last round would give /home/p/Videos.
    Environment withVariable = withConfig;
    withVariable["XDG_VIDEOS_DIR"] = "/media/v";
    EXPECT_EQ(XdgVideosDir(LookupIn(withVariable), "/home/p"), "/media/v")
        << "the variable wins over the file";
}

} // namespace
