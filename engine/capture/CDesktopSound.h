#pragma once

// The computer's own sound: the PulseAudio monitor of the default output, captured on a
// thread of its own into a ring that the audio thread mixes with the microphone.

#include "capture/CAudioRing.h"
#include "capture/CPulseMicrophone.h"

#include <atomic>
#include <thread>

namespace rtmpcastrel {

class CDesktopSound {
public:
    CDesktopSound(CAudioRing& ring, int32_t sampleRate, int32_t channels);
    ~CDesktopSound();
    CDesktopSound(const CDesktopSound&) = delete;
    CDesktopSound& operator=(const CDesktopSound&) = delete;

    // Starts or stops the capture; false when the monitor cannot be opened.
    bool Enable(bool on);

private:
    CAudioRing& m_ring;
    const int32_t m_sampleRate;
    const int32_t m_channels;
    CPulseMicrophone m_monitor;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace rtmpcastrel
