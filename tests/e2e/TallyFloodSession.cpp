/*
 * Runs the program on a virtual X screen of its own against one of two MQTT brokers, sends it
 * tally light messages and measures how it copes. Launch brings up the peers, then the program,
 * and works out once where the two lights and the settings button lie on the screen. After that,
 * messages go out through whichever broker is set, and their effect is read back from screen grabs
 * rather than from the program itself. Those positions hold only while the main window stays where
 * it was.
 */
#include "TallyFloodSession.h"

#include "ProgramHelpers.h"
#include "SkinProbe.h"

#include <cstdio>
#include <fstream>

namespace zeltest {

using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// The room's topic: PubUrlPub, Domain, application and stream without their dots (the demo
// account's room at 127.0.0.1:1935; nothing is broadcast).
const std::string kTopic = std::string("127001:1935live") + kDemoAccount;
const Rgb kRed{255, 59, 59};    // images/红灯.png
const Rgb kGreen{43, 212, 107}; // images/绿灯.png

} // namespace

// A failed launch still destroys a half-built session, so the destructor has to cope with members
// that were never set. The program's log is printed before that, while the process object still
// exists.
std::unique_ptr<TallyFloodSession> TallyFloodSession::Start(const Options& options) {
    std::unique_ptr<TallyFloodSession> session(new TallyFloodSession);
    if (!session->Launch(options)) {
        std::fprintf(stderr, "tally flood session: %s\n",
                     session->m_program ? session->m_program->Log().c_str() : "no program");
        return nullptr;
    }
    return session;
}

// The order matters: joining the hostile thread before stopping the program could wait out the
// flood's full duration. The thread works through this object, so it must be joined before the
// members go, and destroying a joinable std::thread would terminate the test process.
TallyFloodSession::~TallyFloodSession() {
    m_flood.reset();
    if (m_program) {
        m_program->Stop(); // a hostile flood ends with the program's connection
    }
    if (m_hostileFlood.joinable()) {
        m_hostileFlood.join();
    }
}

bool TallyFloodSession::Launch(const Options& options) {
    m_xvfb = XvfbServer::Start(kWidth, kHeight);
    if (options.hostile) {
        m_hostile = HostileMqttBroker::Start();
    } else {
        m_mosquitto = MqttBroker::Start();
    }
    m_room = RoomService::Start(WriteAccounts(m_dir, 1935), m_dir.File("records.jsonl"));
    // Just one broker pointer is ever set, and later methods choose their path by testing
    // m_hostile.
    if (!m_xvfb || !(m_mosquitto || m_hostile) || !m_room) {
        std::fprintf(stderr, "tally flood session: a peer did not start\n");
        return false;
    }
    const std::vector<std::string> env = {m_xvfb->Environment()};
    m_desktop = std::make_unique<XDesktop>(env, kWidth, kHeight);
    if (options.desktop) {
        // The tray before the window manager, which adopts a panel that is there.
        m_tray = ChildProcess::Start({"trayer", "--edge", "bottom", "--align", "right",
                                      "--widthtype", "pixel", "--width", "120", "--heighttype",
                                      "pixel", "--height", "32", "--SetDockType", "true"},
                                     env, m_dir.File("trayer.log"));
        // Waiting for the panel's window keeps openbox from starting too early. A tray that failed
        // leaves m_windowManager null as well, so one check covers both.
        m_windowManager = m_tray && m_desktop->FindWindow("panel", 10s)
                              ? StartOpenbox(env, m_dir.File("openbox.log"))
                              : nullptr;
        if (!m_windowManager) {
            std::fprintf(stderr, "tally flood session: no tray panel or no openbox\n");
            return false;
        }
    }
    m_program =
        StartDemoProgram(FilesDir(), *m_room, m_hostile ? m_hostile->Url() : m_mosquitto->Url(),
                         env, m_dir.File("zelcast.log"));
    if (!m_program || !m_desktop->FindWindow("Zelcast", 60s) || !ConfirmLoginDialogs(*m_desktop)) {
        return false;
    }
    const auto main = m_desktop->FindWindow("Zelcast", 5s);
    const auto frame = main ? m_desktop->Geometry(*main) : std::nullopt;
    const auto controls =
        LayOutSkin(u"MainWnd.xml", {990, 690}, {u"setting", u"pvwstatuLabel", u"pgmstateLabel"});
    // The count check also guards the at() calls below, which would throw for a control the skin
    // did not yield.
    if (!frame || controls.size() != 3) {
        return false;
    }
    const POINT origin{frame->left, frame->top};
    m_preview = Offset(controls.at(u"pvwstatuLabel"), origin);
    m_programme = Offset(controls.at(u"pgmstateLabel"), origin);
    m_setting = Centre(Offset(controls.at(u"setting"), origin));
    return true;
}

// The two states are pasted into the JSON unescaped, so pass plain words such as "ON" and "OFF".
std::string TallyFloodSession::LightMessage(const char* pvwVideo, const char* pgmVideo) {
    return std::string(R"({"Cmd":"KOVA_LIGHT_STATUS","Data":{"PvwVideoStatus":")") + pvwVideo +
           R"(","PvwAudioStatus":"OFF","PgmVideoStatus":")" + pgmVideo +
           R"(","PgmAudioStatus":"OFF"}})";
}

// With QoS 1, mosquitto_pub waits for the broker's acknowledgement, so true means the broker took
// the message, not that the program has acted on it.
bool TallyFloodSession::Publish(const std::string& payload) const {
    if (m_hostile) {
        return m_hostile->Publish(kTopic, payload);
    }
    return ChildProcess::Run({"mosquitto_pub", "-h", "127.0.0.1", "-p",
                              std::to_string(m_mosquitto->Port()), "-q", "1", "-t", kTopic, "-m",
                              payload},
                             10s)
               .exitCode == 0;
}

bool TallyFloodSession::PublishFile(const std::string& path) const {
    if (m_hostile) {
        return m_hostile->Publish(kTopic, ReadTextFile(path));
    }
    return ChildProcess::Run({"mosquitto_pub", "-h", "127.0.0.1", "-p",
                              std::to_string(m_mosquitto->Port()), "-q", "1", "-t", kTopic, "-f",
                              path},
                             120s)
               .exitCode == 0;
}

// A failed grab gives -1, which a caller's "more than N pixels" test takes as not lit yet.
int TallyFloodSession::Pixels(const RECT& area, Rgb colour) const {
    const RgbImage screen = m_desktop->Grab();
    return screen.Empty() ? -1 : screen.Count(area, colour, 40);
}

// Each round publishes again, so a message sent before the program has subscribed costs only
// another round. The light may be drawn after the grab that follows its message and be counted a
// round later.
bool TallyFloodSession::ShowLight(bool programme, std::chrono::milliseconds limit) {
    const std::string payload = programme ? LightMessage("OFF", "ON") : LightMessage("ON", "OFF");
    return WaitUntil(
        [&] {
            return Publish(payload) &&
                   Pixels(programme ? m_programme : m_preview, programme ? kRed : kGreen) > 20;
        },
        limit);
}

bool TallyFloodSession::StartFlood(int perSecond, double seconds) {
    const std::vector<std::string> payloads = {LightMessage("OFF", "ON"),
                                               LightMessage("ON", "OFF")};
    if (m_hostile) {
        // The payloads are captured by value because the local vector is gone once this method
        // returns. Call EndFlood before starting another: assigning to a thread that is still
        // joinable terminates the process.
        m_hostileFlood = std::thread([this, payloads, perSecond, seconds] {
            m_hostileSent = m_hostile->Flood(kTopic, payloads, perSecond, seconds);
        });
        return true;
    }
    MqttFlood::Options flood;
    flood.port = m_mosquitto->Port();
    flood.topic = kTopic;
    flood.payloads = payloads;
    flood.perSecond = perSecond;
    flood.seconds = seconds;
    m_flood = MqttFlood::Start(flood);
    return m_flood != nullptr;
}

// A hostile flood is waited for, and the join makes the count written by its thread readable here;
// the other publisher is stopped at once. A further call with no flood running returns 0.
std::uint64_t TallyFloodSession::EndFlood() {
    if (m_hostileFlood.joinable()) {
        m_hostileFlood.join();
        return m_hostileSent;
    }
    const std::uint64_t sent = m_flood ? m_flood->Stop() : 0;
    m_flood.reset();
    return sent;
}

// Returns the milliseconds from just before the click until the dialog is found, or -1 if it does
// not open or close in time. Moving the pointer and closing the dialog are not in the figure.
double TallyFloodSession::ClickToSettings(std::chrono::milliseconds limit) {
    const std::vector<std::string> env = {m_xvfb->Environment()};
    // A move to where the pointer is already never syncs: each click lands a pixel beside.
    ChildProcess::Run({"xdotool", "mousemove", "--sync", std::to_string(m_setting.x + m_nudge),
                       std::to_string(m_setting.y)},
                      5s, env);
    // Turns 0 into 1 and 1 into 0, so successive calls alternate between two neighbouring columns.
    m_nudge = 1 - m_nudge;
    const auto clicked = std::chrono::steady_clock::now();
    ChildProcess::Run({"xdotool", "click", "1"}, 5s, env);
    const auto dialog = m_desktop->FindWindow("CSettingDlg", limit);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clicked)
            .count();
    const auto rect = dialog ? m_desktop->Geometry(*dialog) : std::nullopt;
    if (!rect) {
        return -1;
    }
    const auto controls = LayOutSkin(
        u"setting.xml", {rect->right - rect->left, rect->bottom - rect->top}, {u"comfirm"});
    if (controls.count(u"comfirm") == 0) {
        return -1;
    }
    const POINT confirm = Centre(Offset(controls.at(u"comfirm"), {rect->left, rect->top}));
    // Clicks again each round until the dialog is gone, as a busy program may be slow to act on
    // one click. Left open, it would be found at once by the next call and spoil its timing.
    const bool gone = WaitUntil(
        [&] {
            m_desktop->Click(confirm);
            return !m_desktop->FindWindow("CSettingDlg", 300ms);
        },
        limit);
    return gone ? ms : -1;
}

long TallyFloodSession::StatusKib(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(m_program->Pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The colon makes the whole name match: "Cpus_allowed" does not pick up
        // "Cpus_allowed_list". For "VmRSS:   51200 kB" the number is read from offset 6; atol
        // skips the blanks, stops before the unit and gives 51200. A process that has gone yields
        // no lines, hence -1.
        if (line.rfind(field + ":", 0) == 0) {
            return std::atol(line.c_str() + field.size() + 1);
        }
    }
    return -1;
}

} // namespace zeltest
