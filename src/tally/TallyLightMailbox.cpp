/*
 * Passes the newest status between threads through one mutex-guarded slot.
 */
#include "tally/TallyLightMailbox.h"

#include <utility>

bool TallyLightMailbox::Put(const TallyLightStatus& status, std::uintptr_t tag) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Must be read before the assignment, which fills the box and would make this always false.
    const bool wasEmpty = !m_letter;
    m_letter = Letter{status, tag};
    return wasEmpty;
}

std::optional<TallyLightMailbox::Letter> TallyLightMailbox::Take() {
    std::lock_guard<std::mutex> hold(m_lock);
    return std::exchange(m_letter, std::nullopt);
}
