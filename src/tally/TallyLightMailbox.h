#pragma once

#include "tally/TallyLightStatus.h"

#include <cstdint>
#include <mutex>
#include <optional>

// The newest light status on its way from the MQTT threads to the user interface thread. A
// flood of messages leaves one status waiting, not one per message: the sender posts a wake-up
// only when the box was empty, and the receiver takes whatever is newest by then. Each status
// carries the tag (the client generation) it was put with.
class TallyLightMailbox {
public:
    struct Letter {
        TallyLightStatus status;
        std::uintptr_t tag = 0;
    };

    // Any thread: replaces what waits; true when the box was empty, so the receiver must be
    // woken.
    bool Put(const TallyLightStatus& status, std::uintptr_t tag);
    // Any thread: the newest status, and the box is empty again.
    std::optional<Letter> Take();

private:
    std::mutex m_lock;
    std::optional<Letter> m_letter;
};
