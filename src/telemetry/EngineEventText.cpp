#include "telemetry/EngineEventText.h"

#include "telemetry/RecordText.h"

#include <algorithm>
#include <json/json.h>
#include <memory>
#include <utility>

EngineEventAction ReadEngineEventText(std::string_view text, PublishRecord& record,
                                      std::string* detail) {
    Json::Value event;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &event, &errors) ||
            !event.isObject()) {
            return EngineEventAction::None;
        }
    } catch (const Json::Exception&) {
        return EngineEventAction::None; // nesting deeper than the reader's limit raises
    }
    const auto present = [&event](const char* key) {
        return event.isMember(key) && !event[key].isNull();
    };
    const auto number = [&event](const char* key) {
        return event[key].isConvertibleTo(Json::intValue) ? event[key].asInt() : 0;
    };
    if (present("cmd")) {
        const std::string command = event["cmd"].isString() ? event["cmd"].asString() : "";
        if (command == "OnMtvCapturePlayComplete") {
            return EngineEventAction::MediaFilePlayComplete;
        }
        if (command == "OnReconnecting") {
            return EngineEventAction::Reconnecting;
        }
        if (command == "OnReconnected") {
            return EngineEventAction::Reconnected;
        }
        return command == "OnRecordError" ? EngineEventAction::RecordError
                                          : EngineEventAction::None;
    }
    // Texts for the presenter's notice; the publish record takes nothing from them.
    const std::pair<const char*, EngineEventAction> notices[] = {
        {"TlsRefused", EngineEventAction::TlsRefused},
        {"DestinationDown", EngineEventAction::DestinationDown},
        {"DestinationUp", EngineEventAction::DestinationUp}};
    for (const auto& [key, action] : notices) {
        if (!present(key)) {
            continue;
        }
        if (!event[key].isString()) {
            return EngineEventAction::None;
        }
        if (detail != nullptr) {
            *detail = RecordText(event[key].asString());
        }
        return action;
    }
    if (present("RtmpSerIP")) {
        if (!event["RtmpSerIP"].isString()) {
            return EngineEventAction::None;
        }
        record.RtmpSerIP = RecordText(event["RtmpSerIP"].asString());
    } else if (present("DNSAnylzeTime")) {
        record.DNSAnylzeTime = number("DNSAnylzeTime");
    } else if (present("ConnUntilSuccessTime")) {
        record.ConnUntilSuccessTime = number("ConnUntilSuccessTime");
    } else if (present("ReconnTimes")) {
        ++record.ReconnTimes;
    } else if (present("MaxSendBuffSize")) {
        record.MaxSendBuffSize = std::max(record.MaxSendBuffSize, number("MaxSendBuffSize"));
    } else {
        return EngineEventAction::None;
    }
    return EngineEventAction::Recorded;
}
