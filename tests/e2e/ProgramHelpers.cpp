#include "ProgramHelpers.h"

#include <filesystem>
#include <fstream>
#include <json/json.h>

namespace zeltest {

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

std::string DemoLaunchLink() {
    return "zelcast://login?" + Base64(std::string("id=") + kDemoAccount + "&pwd=" + kDemoDigest);
}

std::string WriteAccounts(const TempDir& dir, int rtmpPort) {
    Json::Value accounts;
    std::ifstream demo(std::string(ZEL_SOURCE_DIR) + "/tools/roomservice/demo-accounts.json");
    Json::CharReaderBuilder reader;
    std::string errors;
    Json::parseFromStream(reader, demo, &accounts, &errors);
    accounts[kDemoAccount]["reply"]["PubUrlPub"] = "127.0.0";
    accounts[kDemoAccount]["reply"]["Domain"] = ".1:" + std::to_string(rtmpPort);
    const std::string path = dir.File("accounts.json");
    std::ofstream(path) << accounts.toStyledString();
    return path;
}

std::unique_ptr<ChildProcess> StartDemoProgram(const std::string& filesDir, const RoomService& room,
                                               const MqttBroker& mqtt, std::vector<std::string> env,
                                               const std::string& logPath) {
    std::filesystem::create_directories(filesDir);
    std::ofstream(filesDir + "/zelcast.ini")
        << "[Endpoints]\nLoginHost=" << room.Host() << "\nCollectionBaseUrl=" << room.BaseUrl()
        << "\nMqttBrokerUrl=" << mqtt.Url() << "\n";
    env.insert(env.end(), {"ZEL_FILES_DIR=" + filesDir, "QT_QPA_PLATFORM=xcb"});
    return ChildProcess::Start({std::string(ZEL_BINARY_DIR) + "/bin/zelcast", DemoLaunchLink()},
                               env, logPath);
}

RECT Offset(const RECT& rect, POINT by) {
    return RECT{rect.left + by.x, rect.top + by.y, rect.right + by.x, rect.bottom + by.y};
}

POINT Centre(const RECT& rect) {
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

} // namespace zeltest
