// Any bytes as an event text of the publish engine: reading never fails, the server address
// stays within its 259 bytes, the largest send buffer never shrinks and at most one figure
// changes per event.
#include "telemetry/EngineEventText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PublishRecord record;
    record.MaxSendBuffSize = 100;
    record.RtmpSerIP = "before";
    const EngineEventAction action = ReadEngineEventText(text, record);
    const int changed = (record.RtmpSerIP != "before") + (record.DNSAnylzeTime != 0) +
                        (record.ConnUntilSuccessTime != 0) + (record.ReconnTimes != 0) +
                        (record.MaxSendBuffSize != 100);
    if (record.RtmpSerIP.size() > 259 || record.MaxSendBuffSize < 100 || changed > 1 ||
        (action != EngineEventAction::Recorded && changed != 0)) {
        std::abort();
    }
    return 0;
}
