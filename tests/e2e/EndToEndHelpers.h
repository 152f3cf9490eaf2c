#pragma once

#include "ChildProcess.h"
#include "MqttBroker.h"
#include "RoomService.h"
#include "TempDir.h"
#include "ui/toolkit/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace zeltest {

// The room service's demo account (tools/roomservice/demo-accounts.json).
inline constexpr const char* kAccount = "zeldemo";
inline constexpr const char* kDigest = "2ce73ade03aff3c79dd9ea81c0a78a9f"; // MD5 of "zeldemo"

std::string Base64(const std::string& bytes);

// The demo accounts in `dir`, the demo account's room pointing at an RTMP server on
// 127.0.0.1:rtmpPort; the file's path.
std::string WriteAccounts(const TempDir& dir, int rtmpPort);

// build/bin/zelcast started through its launch link as the demo account, its files in
// `filesDir` (made when missing) with settings that point at `room` and `mqtt`; `env` adds the
// display and the like. Its standard output and error go to `logPath`.
std::unique_ptr<ChildProcess> StartDemoProgram(const std::string& filesDir, const RoomService& room,
                                               const MqttBroker& mqtt, std::vector<std::string> env,
                                               const std::string& logPath);

RECT Offset(const RECT& rect, POINT by);
POINT Centre(const RECT& rect);

} // namespace zeltest
