#include "ProgramSession.h"

#include <filesystem>
#include <fstream>
#include <json/json.h>

namespace zeltest {

using namespace std::chrono_literals;

namespace {

std::string Base64(const std::string& bytes) {
    static const char* const kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (const unsigned char c : bytes) {
        value = (value << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(value >> bits) & 63];
        }
    }
    if (bits > 0) {
        out += kAlphabet[(value << (6 - bits)) & 63];
    }
    while (out.size() % 4 != 0) {
        out += '=';
    }
    return out;
}

// The demo account, its room pointing at this test's RTMP server.
std::string WriteAccounts(const TempDir& dir, int rtmpPort) {
    Json::Value accounts;
    std::ifstream demo(std::string(ZEL_SOURCE_DIR) + "/tools/roomservice/demo-accounts.json");
    Json::CharReaderBuilder reader;
    std::string errors;
    Json::parseFromStream(reader, demo, &accounts, &errors);
    accounts[kAccount]["reply"]["PubUrlPub"] = "127.0.0";
    accounts[kAccount]["reply"]["Domain"] = ".1:" + std::to_string(rtmpPort);
    const std::string path = dir.File("accounts.json");
    std::ofstream(path) << accounts.toStyledString();
    return path;
}

} // namespace

RECT Offset(const RECT& rect, POINT by) {
    return RECT{rect.left + by.x, rect.top + by.y, rect.right + by.x, rect.bottom + by.y};
}

POINT Centre(const RECT& rect) {
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

RgbImage GrabStreamFrame(const std::string& url, const TempDir& dir) {
    const std::string file = dir.File("frame.rgb");
    const RunResult result =
        ChildProcess::Run({"ffmpeg", "-v", "error", "-i", url, "-an", "-frames:v", "1", "-pix_fmt",
                           "rgb24", "-f", "rawvideo", "-y", file},
                          20s);
    if (result.exitCode != 0) {
        std::fprintf(stderr, "e2e: ffmpeg: %s\n", result.output.c_str());
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> pixels((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    return RgbImage(640, 360, std::move(pixels));
}

void ProgramSession::SetUp() {
    xvfb = XvfbServer::Start(kScreenWidth, kScreenHeight);
    rtmp = RtmpServer::Start();
    mqtt = MqttBroker::Start();
    pulse = PulseServer::Start();
    ASSERT_TRUE(xvfb && rtmp && mqtt && pulse);
    room = RoomService::Start(WriteAccounts(dir, rtmp->Port()), dir.File("records.jsonl"));
    ASSERT_TRUE(room);

    desktop = std::make_unique<XDesktop>(std::vector<std::string>{xvfb->Environment()},
                                         kScreenWidth, kScreenHeight);
    const std::string pattern = dir.File("pattern.png");
    ASSERT_EQ(ChildProcess::Run({"convert", "-size", "1920x1080", "xc:#808080", "-fill", "#00C000",
                                 "-draw", "rectangle 0,0 899,539", "-fill", "#0000E0", "-draw",
                                 "rectangle 0,540 899,1079", pattern})
                  .exitCode,
              0);
    ASSERT_TRUE(desktop->SetRootBackground(pattern));
}

void ProgramSession::StartProgram(const std::vector<std::string>& environment) {
    const std::string files = dir.File("files");
    std::filesystem::create_directories(files);
    std::ofstream(files + "/zelcast.ini")
        << "[Endpoints]\nLoginHost=" << room->Host() << "\nCollectionBaseUrl=" << room->BaseUrl()
        << "\nMqttBrokerUrl=" << mqtt->Url() << "\n";
    std::vector<std::string> env = pulse->Environment();
    env.insert(env.end(), {xvfb->Environment(), "ZEL_FILES_DIR=" + files, "QT_QPA_PLATFORM=xcb"});
    env.insert(env.end(), environment.begin(), environment.end());
    const std::string link =
        "zelcast://login?" + Base64(std::string("id=") + kAccount + "&pwd=" + kDigest);
    program = ChildProcess::Start({std::string(ZEL_BINARY_DIR) + "/bin/zelcast", link}, env,
                                  dir.File("zelcast.log"));
    ASSERT_TRUE(program);
}

} // namespace zeltest
