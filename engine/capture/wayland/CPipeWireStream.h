#pragma once

// One PipeWire video stream (a screen-cast node), consumed through its shared-memory buffers.
// The newest buffer is held back from the stream until a newer one arrives, so the video
// thread reads it in place; PipeWire's own thread fills the others meanwhile.

#include "capture/wayland/StreamPixels.h"

#include <atomic>
#include <functional>
#include <string>

#include <spa/utils/hook.h>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_buffer;
struct pw_registry;
struct spa_pod;

namespace rtmpcastrel {

struct StreamFrame {
    StreamPixelOrder order = StreamPixelOrder::Unsupported;
    const uint8_t* data = nullptr;
    int32_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class CPipeWireStream {
public:
    CPipeWireStream();
    ~CPipeWireStream();
    CPipeWireStream(const CPipeWireStream&) = delete;
    CPipeWireStream& operator=(const CPipeWireStream&) = delete;

    // Connects to the remote behind fd (taken over, closed here) and to its node.
    bool Open(int fd, uint32_t node);
    // Runs read on the newest picture, which stays put until read returns; false when no
    // picture has come yet.
    bool ReadNewest(const std::function<void(const StreamFrame&)>& read);
    // True once the stream has ended (its source went away, or PipeWire failed).
    bool Ended() const { return m_ended; }
    const std::string& Error() const { return m_error; }

private:
    struct Events;
    static void OnStateChanged(void* self, int state, const char* error);
    static void OnParamChanged(void* self, uint32_t id, const spa_pod* param);
    static void OnProcess(void* self);
    static void OnRemoveBuffer(void* self, pw_buffer* buffer);
    static void OnGlobalRemoved(void* self, uint32_t id);
    void Close();

    pw_thread_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_stream* m_stream = nullptr;
    spa_hook m_listener{};
    pw_registry* m_registry = nullptr;
    spa_hook m_registryListener{};
    uint32_t m_node = 0;
    pw_buffer* m_held = nullptr; // under the loop's lock
    StreamPixelOrder m_order = StreamPixelOrder::Unsupported;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_streaming = false; // reached the streaming state once
    std::atomic<bool> m_ended{false};
    std::string m_error;
};

} // namespace rtmpcastrel
