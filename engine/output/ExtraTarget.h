#pragma once

// The further destinations of a broadcast, as the "SetExtraDestinations" command names them:
// {"destinations":[{"url":"rtmp://host/app","stream":"key"},{"url":"srt://host:port?..."}]}.
// An RTMP URL's path is its application and needs a stream; an SRT URL names its own.

#include "output/PublishTarget.h"

#include <optional>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace rtmpcastrel {

struct ExtraTarget {
    PublishTarget target;
    std::string application;
    std::string stream;

    // At most this many: each costs a connection and a copy of the stream's bandwidth.
    static constexpr std::size_t kMaxCount = 8;

    // nullopt with *error (naming no secret) when any entry is unusable: all or nothing.
    static std::optional<std::vector<ExtraTarget>> FromJson(const Json::Value& params,
                                                            std::string* error);
};

} // namespace rtmpcastrel
