// Any bytes as one message on the tally connection: the first byte gives the topic's length,
// that many bytes are the topic, the rest is the payload. Reading it never fails; lights come
// only from the subscribed topic, only from a payload within the bound, and their states are
// parts of the payload.
#include "tally/TallyLightStatus.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::string_view kSubscribed = "kovapubzelexampleliveroom1";
constexpr std::size_t kBound = 256; // small, so that the fuzzer reaches both sides of it

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t topicLength = std::min<std::size_t>(data[0], size - 1);
    const std::string topic(reinterpret_cast<const char*>(data) + 1, topicLength);
    const std::string payload(reinterpret_cast<const char*>(data) + 1 + topicLength,
                              size - 1 - topicLength);
    const TallyMessage read =
        ReadTallyMessage(kSubscribed, topic, payload.data(), payload.size(), kBound);
    const bool ours = topic == kSubscribed;
    if (read.foreign == ours || read.oversize != (ours && payload.size() > kBound)) {
        std::abort();
    }
    if (read.status) {
        if (!ours || payload.size() > kBound) {
            std::abort();
        }
        for (const std::string* state :
             {&read.status->PvwVideoStatus, &read.status->PvwAudioStatus,
              &read.status->PgmVideoStatus, &read.status->PgmAudioStatus}) {
            if (state->size() > payload.size()) {
                std::abort();
            }
        }
    }
    return 0;
}
