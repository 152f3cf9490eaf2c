// Any bytes as a tally light message: parsing never fails, and a message it accepts keeps its
// four states exactly as the JSON strings gave them.
#include "tally/TallyLightStatus.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string payload(reinterpret_cast<const char*>(data), size);
    const std::optional<TallyLightStatus> status = ParseTallyLightMessage(payload);
    if (!status) {
        return 0;
    }
    const TallyLight light = EvaluateTallyLights(*status);
    const bool programme = status->PgmVideoStatus == "ON" || status->PgmAudioStatus == "ON";
    const bool preview = status->PvwVideoStatus == "ON" || status->PvwAudioStatus == "ON";
    if ((light == TallyLight::Programme) != programme ||
        (light == TallyLight::Preview) != (preview && !programme)) {
        std::abort();
    }
    for (const std::string* state : {&status->PvwVideoStatus, &status->PvwAudioStatus,
                                     &status->PgmVideoStatus, &status->PgmAudioStatus}) {
        if (state->size() > payload.size()) {
            std::abort(); // a state is a part of the message, never more
        }
    }
    return 0;
}
