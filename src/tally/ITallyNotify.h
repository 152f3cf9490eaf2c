#pragma once

#include "tally/TallyLightStatus.h"

#include <cstdint>
#include <string>

// What the tally client tells its owner, the main window. The light and status calls come on
// the MQTT library's threads: the receiver hands them to the UI thread (a posted message) and
// never touches a control from there.
class ITallyNotify {
public:
    virtual ~ITallyNotify() = default;

    // MQTT thread: the status line "pubmsgLabel" should show `text` in colour `argb`, unless
    // the main window's file-failure-shown flag is set.
    virtual void OnTallyStatusText(const std::u16string& text, uint32_t argb) = 0;
    // MQTT thread: the production system's light states, for ShowTallyLights.
    virtual void OnTallyLightStatus(const TallyLightStatus& status) = 0;
    // MQTT thread: the broker connection is gone, so the lights shown may be stale. The client
    // reconnects by itself; the next light message after that tells the states again.
    virtual void OnTallyConnectionLost() = 0;
    // UI thread, during StartTallyClient: no client could be created; show `text` in a plain
    // message box without owner and without caption.
    virtual void OnTallyCreateFailed(const std::u16string& text) = 0;
};
