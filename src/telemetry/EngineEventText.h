#pragma once

#include "telemetry/PublishRecord.h"

#include <string>
#include <string_view>

// What an event text of the publish engine (a JSON object) asks for.
enum class EngineEventAction {
    None,                  // not an event this program uses (not JSON, no object, unknown)
    Recorded,              // a connection figure, now in the publish record
    MediaFilePlayComplete, // "cmd" "OnMtvCapturePlayComplete": the media file has ended
    RecordError,           // "cmd" "OnRecordError": the local recording could not be written
    TlsRefused,            // "TlsRefused": the server's certificate was refused; why in *detail
    DestinationDown,       // "DestinationDown": a further destination failed; its name in *detail
    DestinationUp,         // "DestinationUp": it is back; its name in *detail
    Reconnecting,          // "cmd" "OnReconnecting": the link is judged dead; reconnecting
    Reconnected            // "cmd" "OnReconnected": media flows again after an outage
};

// Reads one event text: the connection figures ("RtmpSerIP", "DNSAnylzeTime",
// "ConnUntilSuccessTime", "ReconnTimes", "MaxSendBuffSize", the first present one counts) go
// into the record; texts keep at most 259 bytes, numbers that are no int count as 0.
// `detail` (may be null) receives the text of a TlsRefused or Destination event.
EngineEventAction ReadEngineEventText(std::string_view text, PublishRecord& record,
                                      std::string* detail = nullptr);
