#pragma once

#include "PeerHarness.h"

#include <json/json.h>
#include <optional>
#include <string>

namespace zeltest {

// The demo account of the room service and the MD5 digest of its password "zeldemo".
inline constexpr const char* kDemoAccount = "zeldemo";
inline constexpr const char* kDemoDigest = "2ce73ade03aff3c79dd9ea81c0a78a9f";

// The launch-link argument that logs the demo account in.
std::string DemoLaunchLink();
// The demo accounts, the demo room pointing at the RTMP server on `rtmpPort`; the file's path.
std::string WriteAccounts(const TempDir& dir, int rtmpPort);
// The body of the first publish usage record in the room service's records file.
std::optional<Json::Value> PublishRecord(const std::string& recordsFile);

} // namespace zeltest
