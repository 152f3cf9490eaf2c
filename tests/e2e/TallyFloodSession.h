#pragma once

#include "PeerHarness.h"
#include "RgbImage.h"
#include "XDesktop.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zeltest {

// The program logged in through its launch link on Xvfb, with its lights sent by mosquitto or
// by the harness's hostile broker, for floods of light messages: the tally flood benchmark and
// its end-to-end test. With `desktop` a tray (trayer) and a window manager (openbox) run too:
// each light change then also changes the tray icon.
class TallyFloodSession {
public:
    struct Options {
        bool hostile = false;
        bool desktop = true;
    };
    // nullptr, with the reason on stderr, when a peer, the program or its window did not come.
    static std::unique_ptr<TallyFloodSession> Start(const Options& options);
    ~TallyFloodSession();
    TallyFloodSession(const TallyFloodSession&) = delete;
    TallyFloodSession& operator=(const TallyFloodSession&) = delete;

    // A light message with these preview and programme video states.
    static std::string LightMessage(const char* pvwVideo, const char* pgmVideo);
    // Sends the preview light (the programme light) on the room's topic until the window shows
    // it: false when it did not within `limit`.
    bool ShowLight(bool programme, std::chrono::milliseconds limit);

    // The file's bytes as one message on the room's topic (mosquitto_pub -f, or the hostile
    // broker); false when it was not sent.
    bool PublishFile(const std::string& path) const;

    // A flood of light messages, preview and programme in turn, on a thread, for `seconds`;
    // false when the publisher got no connection.
    bool StartFlood(int perSecond, double seconds);
    // Once the program is gone: ends the flood (the hostile broker's ended with the program's
    // connection); the messages sent.
    std::uint64_t EndFlood();

    // Clicks "setting", waits (up to `limit`) until the settings dialog shows and confirms it
    // away: the time to the dialog in ms, negative when it did not come or go.
    double ClickToSettings(std::chrono::milliseconds limit);

    ChildProcess& Program() { return *m_program; }
    // A field of the program's /proc status in KiB: "VmRSS" (resident now), "VmHWM" (at the
    // most so far); -1 when it is gone.
    long StatusKib(const std::string& field) const;
    long ResidentKib() const { return StatusKib("VmRSS"); }
    std::string FilesDir() const { return m_dir.File("files"); }

private:
    TallyFloodSession() = default;
    bool Launch(const Options& options);
    bool Publish(const std::string& payload) const;
    int Pixels(const RECT& area, Rgb colour) const;

    TempDir m_dir{"zeltallyflood"};
    std::unique_ptr<XvfbServer> m_xvfb;
    std::unique_ptr<MqttBroker> m_mosquitto;
    std::unique_ptr<HostileMqttBroker> m_hostile;
    std::unique_ptr<RoomService> m_room;
    std::unique_ptr<XDesktop> m_desktop;
    std::unique_ptr<ChildProcess> m_tray;
    std::unique_ptr<ChildProcess> m_windowManager;
    std::unique_ptr<ChildProcess> m_program;
    std::unique_ptr<MqttFlood> m_flood;
    std::thread m_hostileFlood;
    std::uint64_t m_hostileSent = 0;
    RECT m_preview{};
    RECT m_programme{};
    POINT m_setting{};
    int m_nudge = 0;
};

} // namespace zeltest
