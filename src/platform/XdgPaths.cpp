/*
 * Finds per-user folders by trying sources in order: an absolute value from the given lookup, for
 * videos also a line of user-dirs.dirs, and last a fixed path under the home folder. The helpers
 * return an empty string for "no usable value", which sends the caller on to the next source.
 * Nothing is cached, so a changed environment or file shows at the next call.
 */
#include "platform/XdgPaths.h"

#include <cstdlib>
#include <fstream>

namespace {

std::string WithoutTrailingSlash(std::string path) {
    // Stops at one character so that the root stays a path: "///" becomes "/", not "".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string AbsoluteValue(const EnvironmentLookup& environment, const char* name) {
    std::string value = environment(name);
    return !value.empty() && value.front() == '/' ? WithoutTrailingSlash(value) : std::string();
}

std::string UnderHome(const std::string& home, const char* relative) {
    // A home of "/" adds nothing, otherwise "/.config" would come out as "//.config".
    return (home == "/" ? std::string() : WithoutTrailingSlash(home)) + relative;
}

// One line of user-dirs.dirs: XDG_VIDEOS_DIR="$HOME/Videos" or an absolute path in quotes.
std::string UserDirsValue(const std::string& file, const std::string& key,
                          const std::string& home) {
    std::ifstream in(file);
    std::string line;
    const std::string prefix = key + "=\"";
    while (std::getline(in, line)) {
        // The length test rejects a line that ends at its opening quote: that quote would also
        // pass as the closing one, and the length given to substr below would wrap around.
        if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') {
            continue;
        }
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.rfind("$HOME/", 0) == 0) {
            // With home "/home/ann", "$HOME/Clips" becomes "/home/ann/" plus "Clips".
            value = UnderHome(home, "/") + value.substr(6);
        } else if (value == "$HOME") {
            value = home;
        }
        // An unusable value does not end the search; a later line with the same key may still give
        // one.
        if (!value.empty() && value.front() == '/') {
            return WithoutTrailingSlash(value);
        }
    }
    return {};
}

} // namespace

std::string ProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string XdgConfigHome(const EnvironmentLookup& environment, const std::string& home) {
    std::string value = AbsoluteValue(environment, "XDG_CONFIG_HOME");
    return !value.empty() ? value : UnderHome(home, "/.config");
}

std::string XdgStateHome(const EnvironmentLookup& environment, const std::string& home) {
    std::string value = AbsoluteValue(environment, "XDG_STATE_HOME");
    return !value.empty() ? value : UnderHome(home, "/.local/state");
}

std::string XdgVideosDir(const EnvironmentLookup& environment, const std::string& home) {
    std::string value = AbsoluteValue(environment, "XDG_VIDEOS_DIR");
    if (value.empty()) {
        value = UserDirsValue(XdgConfigHome(environment, home) + "/user-dirs.dirs",
                              "XDG_VIDEOS_DIR", home);
    }
    return !value.empty() ? value : UnderHome(home, "/Videos");
}
