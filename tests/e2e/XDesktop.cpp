/*
 * Turns desktop actions into child processes and reads the answer from their exit code and output.
 * Run is the shared path: it allows a tool 20 seconds and logs a failure to stderr. FindWindow,
 * FocusedWindowName and the setting of the background start their process directly, so a failing
 * exit there leaves no log line. The object keeps just the environment and the screen size, so
 * what an action changed is learned by asking the display again.
 */
#include "XDesktop.h"

#include "ChildProcess.h"
#include "PeerUtil.h"
#include "TempDir.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zeltest {

XDesktop::XDesktop(std::vector<std::string> environment, int width, int height)
    : m_environment(std::move(environment)), m_width(width), m_height(height) {}

// `argv` must hold at least the tool's name: the failure message reads argv.front().
bool XDesktop::Run(const std::vector<std::string>& argv, std::string* output) const {
    const RunResult result = ChildProcess::Run(argv, std::chrono::seconds(20), m_environment);
    // Filled before the exit code is checked, so the caller gets the text of a failed run too.
    if (output != nullptr) {
        *output = result.output;
    }
    if (result.exitCode != 0) {
        std::fprintf(stderr, "e2e: %s failed (%d): %s\n", argv.front().c_str(), result.exitCode,
                     result.output.c_str());
    }
    return result.exitCode == 0;
}

std::optional<unsigned long> XDesktop::FindWindow(const std::string& title,
                                                  std::chrono::milliseconds limit) const {
    // The poll hands its result over through this variable. It stays empty when the limit passes
    // without a match, so the result of WaitUntil itself is not needed.
    std::optional<unsigned long> found;
    WaitUntil(
        [&] {
            // xdotool's pattern ignores case ("zelcast" finds "Zelcast" too): the names tell.
            const RunResult result = ChildProcess::Run(
                {"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"},
                std::chrono::seconds(5), m_environment);
            std::istringstream ids(result.output);
            // The exit code is part of the loop condition: a failed search reads no ids and leaves
            // the next try to WaitUntil.
            for (unsigned long id = 0; result.exitCode == 0 && ids >> id;) {
                const RunResult name =
                    ChildProcess::Run({"xdotool", "getwindowname", std::to_string(id)},
                                      std::chrono::seconds(5), m_environment);
                // xdotool ends the name with a newline, hence the one added to `title`. A window
                // that closed since the search fails the exit code test and is passed over.
                if (name.exitCode == 0 && name.output == title + "\n") {
                    found = id;
                    return true;
                }
            }
            return false;
        },
        limit);
    return found;
}

std::optional<RECT> XDesktop::Geometry(unsigned long window) const {
    std::string output;
    if (!Run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}, &output)) {
        return std::nullopt;
    }
    long x = 0, y = 0, width = 0, height = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Each pattern matches just the line with its own key and leaves its variable alone on the
        // others, so the order of the lines does not matter. X=10 and WIDTH=300 give left 10 and
        // right 310, one past the last column.
        std::sscanf(line.c_str(), "X=%ld", &x);
        std::sscanf(line.c_str(), "Y=%ld", &y);
        std::sscanf(line.c_str(), "WIDTH=%ld", &width);
        std::sscanf(line.c_str(), "HEIGHT=%ld", &height);
    }
    return RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + width),
                static_cast<LONG>(y + height)};
}

bool XDesktop::Click(POINT point) const {
    // One xdotool process runs the three commands in turn, so the press cannot start before the
    // pointer has arrived and rested 0.2 s.
    return Run({"xdotool", "mousemove", "--sync", std::to_string(point.x), std::to_string(point.y),
                "sleep", "0.2", "click", "1"});
}

bool XDesktop::Key(const std::string& key) const {
    return Keys({key});
}

bool XDesktop::Drag(POINT from, POINT to) const {
    std::vector<std::string> argv = {
        "xdotool", "mousemove", "--sync", std::to_string(from.x), std::to_string(from.y), "sleep",
        "0.2",     "mousedown", "1"};
    constexpr int kSteps = 10;
    for (int step = 1; step <= kSteps; ++step) {
        // Multiplying before dividing makes the last step land exactly on `to`: from 100 to 205
        // the steps are 110, 121, 131 and so on up to 205. These moves go without --sync, because
        // in a short drag two steps can round to the same pixel and a synchronous move would wait
        // for a motion that never comes.
        argv.insert(argv.end(), {"sleep", "0.03", "mousemove",
                                 std::to_string(from.x + (to.x - from.x) * step / kSteps),
                                 std::to_string(from.y + (to.y - from.y) * step / kSteps)});
    }
    argv.insert(argv.end(), {"sleep", "0.2", "mouseup", "1"});
    return Run(argv);
}

bool XDesktop::MoveWindow(unsigned long window, POINT topLeft) const {
    return Run({"xdotool", "windowmove", "--sync", std::to_string(window),
                std::to_string(topLeft.x), std::to_string(topLeft.y)});
}

bool XDesktop::Keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "80"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return Run(argv);
}

bool XDesktop::Type(const std::string& text) const {
    return Run({"xdotool", "type", "--delay", "30", text});
}

std::string XDesktop::FocusedWindowName() const {
    // The commands are chained: getwindowname names the window that getwindowfocus has just found.
    const RunResult result = ChildProcess::Run({"xdotool", "getwindowfocus", "getwindowname"},
                                               std::chrono::seconds(5), m_environment);
    if (result.exitCode != 0) {
        return {};
    }
    // Without a line end find_first_of gives npos, and substr then keeps the whole output.
    return result.output.substr(0, result.output.find_first_of("\r\n"));
}

RgbImage XDesktop::Grab() const {
    TempDir dir("zelgrab");
    const std::string file = dir.File("screen.rgb");
    // The rgb: format is bare samples, three bytes a pixel at depth 8, with no header to tell the
    // size. The width and height given to the constructor must therefore be the display's own.
    if (!Run({"import", "-window", "root", "-depth", "8", "rgb:" + file})) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> pixels((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    return RgbImage(m_width, m_height, std::move(pixels));
}

bool XDesktop::SavePng(unsigned long window, const std::string& path) const {
    return Run({"import", "-window", std::to_string(window), path});
}

bool XDesktop::SetRootBackground(const std::string& imagePath) const {
    // display answers 1 even when it has set the background: the screen itself tells.
    ChildProcess::Run({"display", "-window", "root", imagePath}, std::chrono::seconds(20),
                      m_environment);
    const RgbImage screen = Grab();
    // Empty() comes first, so a failed grab answers false before any pixel is averaged.
    return !screen.Empty() && screen.Mean(RECT{0, 0, 8, 8}).g > 100;
}

} // namespace zeltest
