/*
 * Supplies the tests' input to the program and reads back its report. The account file and the
 * launch link both use the demo account, so a login by link gets the room that leads to the local
 * RTMP server. The helpers share no state; files carry the data between processes.
 */
#include "E2eSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zeltest {
namespace {

std::string Base64(const std::string& bytes) {
    static const char* const kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (const unsigned char c : bytes) {
        // Bits already emitted stay in value and shift out at the top; the mask of 63 hides them.
        value = (value << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(value >> bits) & 63];
        }
    }
    // One byte 0x4D gives T, then its last two bits, padded with zeros, give Q; the result is
    // TQ==.
    if (bits > 0) {
        out += kAlphabet[(value << (6 - bits)) & 63];
    }
    while (out.size() % 4 != 0) {
        out += '=';
    }
    return out;
}

} // namespace

// The demo account, its room pointing at this test's RTMP server.
std::string WriteAccounts(const TempDir& dir, int rtmpPort) {
    Json::Value accounts;
    std::ifstream demo(std::string(ZEL_SOURCE_DIR) + "/tools/roomservice/demo-accounts.json");
    Json::CharReaderBuilder reader;
    std::string errors;
    Json::parseFromStream(reader, demo, &accounts, &errors);
    accounts[kDemoAccount]["reply"]["PubUrlPub"] = "127.0.0";
    accounts[kDemoAccount]["reply"]["Domain"] = ".1:" + std::to_string(rtmpPort);
    const std::string path = dir.File("accounts.json");
    // The temporary stream closes here, so the file is complete before its path is returned.
    std::ofstream(path) << accounts.toStyledString();
    return path;
}

std::optional<Json::Value> PublishRecord(const std::string& recordsFile) {
    std::ifstream in(recordsFile);
    for (std::string line; std::getline(in, line);) {
        Json::Value entry;
        Json::CharReaderBuilder reader;
        std::string errors;
        std::istringstream text(line);
        // A line that does not parse is skipped, so callers can poll while the file is being
        // written.
        if (Json::parseFromStream(reader, text, &entry, &errors) &&
            entry["path"].asString() == "/v1/collect/zel_publish_collect") {
            return entry["body"];
        }
    }
    return std::nullopt;
}

std::string DemoLaunchLink() {
    return "zelcast://login?" + Base64(std::string("id=") + kDemoAccount + "&pwd=" + kDemoDigest);
}

} // namespace zeltest
