/*
 * Turns the command's JSON list into checked destinations, in the order given. Each entry's URL
 * goes through PublishTarget::Parse, and the first unusable entry ends the whole call with its
 * position, counted from 1. An empty list is valid and gives an empty vector.
 */
#include "output/ExtraTarget.h"

#include <json/json.h>

namespace rtmpcastrel {

std::optional<std::vector<ExtraTarget>> ExtraTarget::FromJson(const Json::Value& params,
                                                              std::string* error) {
    const Json::Value& list = params["destinations"];
    if (!list.isArray() || list.size() > kMaxCount) {
        *error = "\"destinations\" must be a list of at most 8";
        return std::nullopt;
    }
    std::vector<ExtraTarget> extras;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const std::string where = "destination " + std::to_string(i + 1) + ": ";
        const Json::Value& entry = list[i];
        if (!entry.isObject() || !entry["url"].isString() ||
            !(entry["stream"].isNull() || entry["stream"].isString())) {
            *error = where + "needs a \"url\" text and at most a \"stream\" text";
            return std::nullopt;
        }
        std::string why;
        std::optional<PublishTarget> target = PublishTarget::Parse(entry["url"].asString(), &why);
        if (!target) {
            *error = where + why;
            return std::nullopt;
        }
        ExtraTarget extra{*target, target->path, entry["stream"].asString()};
        if (target->kind != PublishTarget::Kind::Srt &&
            (extra.application.empty() || extra.stream.empty())) {
            *error = where + "an rtmp:// destination needs an application and a stream";
            return std::nullopt;
        }
        extras.push_back(std::move(extra));
    }
    return extras;
}

} // namespace rtmpcastrel
