#include "capture/CDesktopSound.h"

#include "platform/ProgramThread.h"

#include <vector>

namespace rtmpcastrel {

namespace {

// PulseAudio's name for the monitor of whatever the default output is.
constexpr const char* kDefaultMonitor = "@DEFAULT_MONITOR@";
constexpr int32_t kBlockFrames = 441; // 10 ms at 44.1 kHz: small steps keep the mix in time

} // namespace

CDesktopSound::CDesktopSound(CAudioRing& ring, int32_t sampleRate, int32_t channels)
    : m_ring(ring), m_sampleRate(sampleRate), m_channels(channels) {}

CDesktopSound::~CDesktopSound() {
    Enable(false);
}

bool CDesktopSound::Enable(bool on) {
    if (!on || m_thread.joinable()) {
        if (!on && m_thread.joinable()) {
            m_stop = true;
            // A monitor of an idle output may hold back its first block for seconds.
            m_monitor.Interrupt();
            m_thread.join();
            m_monitor.Close();
            m_ring.Clear();
        }
        return true;
    }
    // Two blocks a fragment (20 ms): the mix stays in time without a wake-up every block.
    if (!m_monitor.Open(kDefaultMonitor, m_sampleRate, m_channels, 2 * kBlockFrames)) {
        return false;
    }
    m_stop = false;
    m_thread = StartProgramThread("eng-sound", [this] {
        std::vector<int16_t> block(size_t(kBlockFrames) * size_t(m_channels));
        while (!m_stop && m_monitor.Read(block.data(), kBlockFrames)) {
            m_ring.Write(block.data(), kBlockFrames);
        }
    });
    return true;
}

} // namespace rtmpcastrel
