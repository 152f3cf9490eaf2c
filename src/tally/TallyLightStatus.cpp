/*
 * Turns a raw MQTT message into light states and those states into the light to show, and builds
 * the topic and client id for a connection. ReadTallyMessage lets CheckTallyMessage judge topic
 * and length first; only an accepted payload goes on to ReadTallyPayload, which cuts it at a NUL
 * and passes it to ParseTallyLightMessage. The functions share no state.
 */
#include "tally/TallyLightStatus.h"

#include "account/VideoParam.h"
#include "net/TextHelpers.h"
#include "platform/RandomGuid.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <json/json.h>

namespace {

bool IsOn(const std::string& state) {
    return state == "ON";
}

} // namespace

// Video or audio alone is enough to light a side: PgmAudioStatus "ON" gives Programme even when
// both preview states are "ON", because the programme pair is tested first.
TallyLight EvaluateTallyLights(const TallyLightStatus& status) {
    if (IsOn(status.PgmVideoStatus) || IsOn(status.PgmAudioStatus)) {
        return TallyLight::Programme;
    }
    if (IsOn(status.PvwVideoStatus) || IsOn(status.PvwAudioStatus)) {
        return TallyLight::Preview;
    }
    return TallyLight::None;
}

std::optional<TallyLightStatus> ParseTallyLightMessage(const std::string& payload) {
    Json::Value document;
    try {
        // The reader raises rather than fails on some input (nesting past its depth limit);
        // the payload comes from any publisher on the topic and must not end the program.
        if (!Json::Reader().parse(payload, document, false) || !document.isObject()) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const Json::Value& cmd = document["Cmd"];
    const Json::Value& data = document["Data"];
    // The type tests come before the accesses they protect: asString would also turn a number into
    // text, and looking up a key in a Data that is, say, an array raises an exception outside the
    // try block.
    if (!cmd.isString() || cmd.asString() != "KOVA_LIGHT_STATUS" || !data.isObject()) {
        return std::nullopt;
    }
    // Same order as the fields of TallyLightStatus, since the return below fills them by position.
    const char* keys[] = {"PvwVideoStatus", "PvwAudioStatus", "PgmVideoStatus", "PgmAudioStatus"};
    std::string states[4];
    for (int i = 0; i < 4; ++i) {
        const Json::Value& state = data[keys[i]];
        if (!state.isString()) {
            return std::nullopt;
        }
        states[i] = state.asString();
    }
    return TallyLightStatus{states[0], states[1], states[2], states[3]};
}

TallyMessage CheckTallyMessage(std::string_view subscribed, std::string_view topic,
                               std::size_t length, std::size_t maxBytes) {
    TallyMessage message;
    message.foreign = topic != subscribed;
    // A foreign message is never reported as oversize, whatever its length. A length equal to
    // maxBytes is still accepted.
    message.oversize = !message.foreign && length > maxBytes;
    return message;
}

std::optional<TallyLightStatus> ReadTallyPayload(std::string_view payload) {
    // Without a NUL, find gives npos and substr keeps the whole payload.
    return ParseTallyLightMessage(std::string(payload.substr(0, payload.find('\0'))));
}

TallyMessage ReadTallyMessage(std::string_view subscribed, std::string_view topic,
                              const char* payload, std::size_t length, std::size_t maxBytes) {
    TallyMessage message = CheckTallyMessage(subscribed, topic, length, maxBytes);
    // A null payload leaves the status empty with both flags false, the same result as a payload
    // that does not parse.
    if (!message.foreign && !message.oversize && payload != nullptr) {
        message.status = ReadTallyPayload(std::string_view(payload, length));
    }
    return message;
}

std::string MakeTallyTopic(const VideoParam& room) {
    // The parts are joined without a separator: "a.b", "c", "d" and "1.2" give "abcd12".
    std::string topic = room.strmqPubUrlPub + room.strDomain + room.PublishRoomInfo + room.stream;
    topic.erase(std::remove(topic.begin(), topic.end(), '.'), topic.end());
    return topic;
}

bool IsSubscribableTopic(const std::string& topic) {
    if (topic.find('\0') != std::string::npos) {
        return false;
    }
    std::u16string wide;
    try {
        // The range test below needs decoded characters: in UTF-8 the letter U+00C9 is the bytes
        // C3 89, and 89 taken alone would pass for a C1 control.
        wide = Utf8ToUnicode(topic);
    } catch (const std::exception&) {
        return false;
    }
    // The broker refuses control characters (C0, DEL and C1) in a topic, and drops the client.
    return std::none_of(wide.begin(), wide.end(),
                        [](char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); });
}

std::string FormatTallyClientId(const Guid& guid) {
    // 8 + 4 + 4 + 8 * 2 = 32 digits and the closing NUL.
    char text[33];
    std::snprintf(text, sizeof text, "%08X%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X", guid.Data1,
                  guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}
