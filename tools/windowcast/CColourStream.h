#pragma once

// The picture of the test session's shared window: a PipeWire video source of one colour
// that drives itself at 30 frames a second. What covers the window on the desktop cannot
// change it. Destroying it takes its node out of the graph, as a closing window does.

#include <cstdint>
#include <functional>

#include <spa/utils/hook.h>

struct pw_buffer;
struct pw_core;
struct pw_stream;
struct spa_pod;

class CColourStream {
public:
    // colour: 0xRRGGBB. onNode runs on the loop once the node is in the graph (its id), or
    // with SPA_ID_INVALID when the stream failed.
    CColourStream(pw_core* core, uint32_t colour, int32_t width, int32_t height,
                  std::function<void(uint32_t)> onNode);
    ~CColourStream();
    CColourStream(const CColourStream&) = delete;
    CColourStream& operator=(const CColourStream&) = delete;

    // The next frame (a timer on the loop calls it).
    void Trigger();

private:
    struct Events;
    static void OnStateChanged(void* self, int state);
    static void OnParamChanged(void* self, uint32_t id, const spa_pod* param);
    static void OnProcess(void* self);
    // The stream's buffers are shared memory of this program (memfd), mapped here.
    static void OnAddBuffer(void* self, pw_buffer* buffer);
    static void OnRemoveBuffer(void* self, pw_buffer* buffer);

    const uint32_t m_colour;
    const int32_t m_width;
    const int32_t m_height;
    std::function<void(uint32_t)> m_onNode;
    pw_stream* m_stream = nullptr;
    spa_hook m_listener{};
    bool m_streaming = false;
};
