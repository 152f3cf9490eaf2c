/*
 * Sets up and starts the program with its window manager, answers its first dialogs and reads back
 * what a broadcast left behind. The public start functions meet in one local StartProgram, which
 * writes the settings file before it launches the child; the demo variants add the launch link as
 * its argument. WriteAccounts makes the file that the room service is started with, so it has to
 * run before that service. Dialogs and the window manager are waited for by polling with time
 * limits, and failure comes back as false or nullptr.
 */
#include "ProgramHelpers.h"

#include "SkinProbe.h"

#include <filesystem>
#include <fstream>
#include <json/json.h>
#include <sstream>

namespace zeltest {

using namespace std::chrono_literals;

namespace {

// Clicks the "comfirm" button of the window titled `title` (laid out by `skinFile`) until the
// window goes; true when it went or was never there.
bool Confirm(const XDesktop& desktop, const std::string& title, const std::u16string& skinFile,
             std::chrono::milliseconds appearWithin) {
    const auto id = desktop.FindWindow(title, appearWithin);
    if (!id) {
        return true;
    }
    const auto rect = desktop.Geometry(*id);
    if (!rect) {
        return false;
    }
    // The skin is laid out at the window's present size, so the button's place matches what is on
    // the screen.
    const auto controls =
        LayOutSkin(skinFile, {rect->right - rect->left, rect->bottom - rect->top}, {u"comfirm"});
    if (controls.count(u"comfirm") == 0) {
        return false;
    }
    // Layout coordinates start at the window's corner, clicks at the screen's. A button
    // (200,300)-(280,330) in a window at (100,50) becomes (300,350)-(380,380), clicked at
    // (340,365).
    const POINT button = Centre(Offset(controls.at(u"comfirm"), {rect->left, rect->top}));
    // Each round clicks again, so a click that had no effect is repeated until the window can no
    // longer be found.
    return WaitUntil(
        [&] {
            desktop.Click(button);
            return !desktop.FindWindow(title, 300ms);
        },
        10s);
}

} // namespace

std::unique_ptr<ChildProcess> StartOpenbox(const std::vector<std::string>& environment,
                                           const std::string& logPath,
                                           const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"openbox"};
    argv.insert(argv.end(), options.begin(), options.end());
    auto openbox = ChildProcess::Start(argv, environment, logPath);
    // xprop prints "window id" only when the root's property holds a window, which a manager sets
    // when it claims the screen.
    const auto claimed = [&] {
        return ChildProcess::Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 5s, environment)
                   .output.find("window id") != std::string::npos;
    };
    // It claims the screen before it takes windows, and a window mapped in between is never
    // taken: ready once it has taken a probe's window (a probe that came too early is replaced).
    const auto takesWindows = [&] {
        const auto probe = ChildProcess::Start(
            {"xmessage", "-title", "zelwmprobe", "openbox probe"}, environment, logPath + "-probe");
        return probe &&
               WaitUntil(
                   [&] {
                       // WM_STATE is set by the manager on a window it has taken, so its presence
                       // proves more than the probe being visible.
                       return ChildProcess::Run({"xprop", "-name", "zelwmprobe", "WM_STATE"}, 5s,
                                                environment)
                                  .output.find("window state") != std::string::npos;
                   },
                   2s);
    };
    // The order matters: a probe is started only after the claim, and each step has its own time
    // limit.
    if (!openbox || !WaitUntil(claimed, 10s) || !WaitUntil(takesWindows, 20s)) {
        return nullptr;
    }
    return openbox;
}

bool ConfirmLoginDialogs(const XDesktop& desktop) {
    // If the settings dialog stays, the guidance is not tried.
    return Confirm(desktop, "CSettingDlg", u"setting.xml", 10s) &&
           Confirm(desktop, "GuidanceDlg", u"guidance.xml", 5s);
}

// Shifts each byte into value and emits a character for every six bits gathered. "id=" gives the
// indices 26, 22, 16 and 61, so "aWQ9". Old bits run off the top of value harmlessly, because at
// most 12 low bits are still needed.
std::string Base64(const std::string& bytes) {
    static const char* const kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    // Read as unsigned char, since a negative char would set all the higher bits of value.
    for (const unsigned char c : bytes) {
        value = (value << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(value >> bits) & 63];
        }
    }
    // Two or four bits can be left over; they are filled with zeros on the right. "i" leaves the
    // bits 01, which become 010000, index 16, so the result is "aQ" and then "aQ==" after padding.
    if (bits > 0) {
        out += kAlphabet[(value << (6 - bits)) & 63];
    }
    while (out.size() % 4 != 0) {
        out += '=';
    }
    return out;
}

std::string DemoLaunchLink() {
    // The fields are encoded as one text, so the "=" and "&" between them are part of the Base64
    // data.
    return "zelcast://login?" + Base64(std::string("id=") + kDemoAccount + "&pwd=" + kDemoDigest);
}

std::string WriteAccounts(const TempDir& dir, int rtmpPort) {
    Json::Value accounts;
    std::ifstream demo(std::string(ZEL_SOURCE_DIR) + "/tools/roomservice/demo-accounts.json");
    Json::CharReaderBuilder reader;
    std::string errors;
    Json::parseFromStream(reader, demo, &accounts, &errors);
    // The server address is split over two fields that must change together: with port 1935 Domain
    // becomes ".1:1935" and continues the numbers in PubUrlPub.
    accounts[kDemoAccount]["reply"]["PubUrlPub"] = "127.0.0";
    accounts[kDemoAccount]["reply"]["Domain"] = ".1:" + std::to_string(rtmpPort);
    const std::string path = dir.File("accounts.json");
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path) << accounts.toStyledString();
    return path;
}

namespace {

std::unique_ptr<ChildProcess> StartProgram(const std::string& filesDir, const RoomService& room,
                                           const std::string& mqttUrl, std::vector<std::string> env,
                                           const std::string& logPath,
                                           const std::vector<std::string>& args) {
    // The folder has to exist first, because ofstream does not create directories.
    std::filesystem::create_directories(filesDir);
    // Written and closed before the child starts, so the program finds its endpoints at its first
    // read.
    std::ofstream(filesDir + "/zelcast.ini")
        << "[Endpoints]\nLoginHost=" << room.Host() << "\nCollectionBaseUrl=" << room.BaseUrl()
        << "\nMqttBrokerUrl=" << mqttUrl << "\n";
    // env is this function's own copy, so the caller's list stays as it was.
    env.insert(env.end(), {"ZEL_FILES_DIR=" + filesDir, "QT_QPA_PLATFORM=xcb"});
    std::vector<std::string> argv = {std::string(ZEL_BINARY_DIR) + "/bin/zelcast"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ChildProcess::Start(argv, env, logPath);
}

} // namespace

std::unique_ptr<ChildProcess> StartProgramAtLogin(const std::string& filesDir,
                                                  const RoomService& room, const MqttBroker& mqtt,
                                                  std::vector<std::string> env,
                                                  const std::string& logPath,
                                                  const std::vector<std::string>& args) {
    return StartProgram(filesDir, room, mqtt.Url(), std::move(env), logPath, args);
}

std::unique_ptr<ChildProcess> StartDemoProgram(const std::string& filesDir, const RoomService& room,
                                               const MqttBroker& mqtt, std::vector<std::string> env,
                                               const std::string& logPath) {
    return StartDemoProgram(filesDir, room, mqtt.Url(), std::move(env), logPath);
}

std::unique_ptr<ChildProcess> StartDemoProgram(const std::string& filesDir, const RoomService& room,
                                               const std::string& mqttUrl,
                                               std::vector<std::string> env,
                                               const std::string& logPath) {
    return StartProgram(filesDir, room, mqttUrl, std::move(env), logPath, {DemoLaunchLink()});
}

// Opens the file anew on each call, so a caller can poll it while the room service is still
// writing. A missing file gives nullopt.
std::optional<Json::Value> PublishRecord(const std::string& recordsFile) {
    std::ifstream in(recordsFile);
    for (std::string line; std::getline(in, line);) {
        Json::Value entry;
        Json::CharReaderBuilder reader;
        std::string errors;
        std::istringstream text(line);
        // A line that does not parse, such as one only half written, is passed over and can match
        // on a later call.
        if (Json::parseFromStream(reader, text, &entry, &errors) &&
            entry["path"].asString() == "/v1/collect/zel_publish_collect") {
            return entry["body"];
        }
    }
    return std::nullopt;
}

std::string ArtefactPath(const std::string& name) {
    const std::string folder = std::string(ZEL_BINARY_DIR) + "/artifacts";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

std::string StreamSize(const std::string& url) {
    const RunResult probe =
        ChildProcess::Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "stream=width,height", "-of", "csv=p=0", url},
                          20s);
    // Keeps the text before the first line break; without one, find_first_of returns npos and the
    // whole output is kept.
    return probe.output.substr(0, probe.output.find_first_of("\r\n"));
}

RECT Offset(const RECT& rect, POINT by) {
    return RECT{rect.left + by.x, rect.top + by.y, rect.right + by.x, rect.bottom + by.y};
}

POINT Centre(const RECT& rect) {
    // Integer division drops a half: top 20 and bottom 61 give 40.
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

} // namespace zeltest
