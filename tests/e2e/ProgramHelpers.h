#pragma once

#include "PeerHarness.h"
#include "XDesktop.h"
#include "ui/toolkit/window/WinTypes.h"

#include <json/json.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeltest {

// What the end-to-end tests need to start the program as a presenter does: the demo account
// of the room service pointed at the test's RTMP server, and its launch link.

constexpr const char* kDemoAccount = "zeldemo";
constexpr const char* kDemoDigest = "2ce73ade03aff3c79dd9ea81c0a78a9f"; // MD5 of "zeldemo"

std::string Base64(const std::string& bytes);
// The launch link that logs the demo account in.
std::string DemoLaunchLink();
// The room service's accounts file with the demo account's room at 127.0.0.1:rtmpPort.
std::string WriteAccounts(const TempDir& dir, int rtmpPort);

// build/bin/zelcast with `args` (none: it opens its login window), its files in `filesDir`
// (made when missing) with settings that point at `room` and `mqtt`; `env` adds the display
// and the like. Its standard output and error go to `logPath`.
std::unique_ptr<ChildProcess> StartProgramAtLogin(const std::string& filesDir,
                                                  const RoomService& room, const MqttBroker& mqtt,
                                                  std::vector<std::string> env,
                                                  const std::string& logPath,
                                                  const std::vector<std::string>& args = {});

// build/bin/zelcast started through its launch link as the demo account, its files in
// `filesDir` (made when missing) with settings that point at `room` and `mqtt`; `env` adds the
// display and the like. Its standard output and error go to `logPath`.
std::unique_ptr<ChildProcess> StartDemoProgram(const std::string& filesDir, const RoomService& room,
                                               const MqttBroker& mqtt, std::vector<std::string> env,
                                               const std::string& logPath);
// The same with the broker at `mqttUrl` ("tcp://127.0.0.1:P"): a broker of the test's own.
std::unique_ptr<ChildProcess> StartDemoProgram(const std::string& filesDir, const RoomService& room,
                                               const std::string& mqttUrl,
                                               std::vector<std::string> env,
                                               const std::string& logPath);

// openbox (with `options`) on the display `environment` names, its output in `logPath`; nullptr
// when it has not claimed the screen within 10 s or taken a window within 20 s more.
std::unique_ptr<ChildProcess> StartOpenbox(const std::vector<std::string>& environment,
                                           const std::string& logPath,
                                           const std::vector<std::string>& options = {});

// What a presenter answers right after a login: the settings dialog (it shows above the
// first-run guidance) is confirmed, then the guidance overlay. A window that is not there is
// skipped; false when one stays after its confirm button was clicked for 10 s.
bool ConfirmLoginDialogs(const XDesktop& desktop);

// The body of the first publish usage record in the room service's records file.
std::optional<Json::Value> PublishRecord(const std::string& recordsFile);

// `name` in the build's artifacts folder (made when missing), where shots are kept for review.
std::string ArtefactPath(const std::string& name);

// The size of the first video stream ffprobe finds at `url`, "1280,720"; otherwise the first
// line ffprobe said.
std::string StreamSize(const std::string& url);

RECT Offset(const RECT& rect, POINT by);
POINT Centre(const RECT& rect);

} // namespace zeltest
