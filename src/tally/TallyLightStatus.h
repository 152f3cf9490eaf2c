#pragma once

#include <optional>
#include <string>
#include <string_view>

class VideoParam;
struct Guid;

// The four states of one light status message, in the order ShowTallyLights takes them.
struct TallyLightStatus {
    std::string PvwVideoStatus;
    std::string PvwAudioStatus;
    std::string PgmVideoStatus;
    std::string PgmAudioStatus;
};

// What the lights show: the programme light (red) wins over the preview light (green).
enum class TallyLight { None, Preview, Programme };

// A state is lit only when its text is exactly "ON".
TallyLight EvaluateTallyLights(const TallyLightStatus& status);

// The states of a light status message: a JSON object whose "Cmd" is the string
// "KOVA_LIGHT_STATUS" and whose "Data" object holds the four states as strings. Anything else
// (not JSON, another or no "Cmd", no "Data", a missing or non-string state) gives nothing.
std::optional<TallyLightStatus> ParseTallyLightMessage(const std::string& payload);

// What one message on the client's connection gives. Only the subscribed topic, exactly,
// carries lights (`foreign` otherwise); a payload over maxBytes is not read (`oversize`); the
// text of a payload ends at its first NUL.
struct TallyMessage {
    std::optional<TallyLightStatus> status;
    bool foreign = false;
    bool oversize = false;
};
TallyMessage ReadTallyMessage(std::string_view subscribed, std::string_view topic,
                              const char* payload, std::size_t length, std::size_t maxBytes);
// The two steps of ReadTallyMessage: what the message is before its payload is read (no
// status yet), and the states its payload gives.
TallyMessage CheckTallyMessage(std::string_view subscribed, std::string_view topic,
                               std::size_t length, std::size_t maxBytes);
std::optional<TallyLightStatus> ReadTallyPayload(std::string_view payload);

// The room's topic: strmqPubUrlPub, strDomain, PublishRoomInfo and stream joined, every "."
// removed.
std::string MakeTallyTopic(const VideoParam& room);

// Whether a broker takes `topic` as a topic name: valid UTF-8 without NUL or control
// characters.
bool IsSubscribableTopic(const std::string& topic);

// 32 hexadecimal digits of a GUID, upper case except the second 16-bit field.
std::string FormatTallyClientId(const Guid& guid);
