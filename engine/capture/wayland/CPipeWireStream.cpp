/*
 * Receives video on PipeWire's loop thread and lets another thread read the newest good picture in
 * place. Open builds the loop, context, core, registry and stream; after that OnParamChanged
 * records layout and size, and OnProcess keeps one buffer in m_held for ReadNewest to hand out.
 * The loop's lock covers this shared state, as the loop thread holds it while it runs callbacks.
 * An end shows either in the stream's state or in the node's removal, and both set m_ended.
 */
#include "capture/wayland/CPipeWireStream.h"

#include <unistd.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#pragma GCC diagnostic pop

namespace rtmpcastrel {

namespace {

// Formats with alpha share an order with their padded twins, so alpha is not told apart from
// padding after this. Unsupported makes ReadNewest hand out nothing, even while a buffer is held.
StreamPixelOrder OrderOf(uint32_t format) {
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
        return StreamPixelOrder::Bgrx;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
        return StreamPixelOrder::Rgbx;
    case SPA_VIDEO_FORMAT_xRGB:
    case SPA_VIDEO_FORMAT_ARGB:
        return StreamPixelOrder::Xrgb;
    case SPA_VIDEO_FORMAT_xBGR:
    case SPA_VIDEO_FORMAT_ABGR:
        return StreamPixelOrder::Xbgr;
    default:
        return StreamPixelOrder::Unsupported;
    }
}

// What the stream is offered: the 32-bit layouts the scaler's input conversion reads, any
// size, any rate.
const spa_pod* FormatOffer(spa_pod_builder* builder) {
    const spa_rectangle size{1280, 720};
    const spa_rectangle minSize{1, 1};
    const spa_rectangle maxSize{16384, 16384};
    const spa_fraction rate{30, 1};
    const spa_fraction minRate{0, 1};
    const spa_fraction maxRate{1000, 1};
    // An enum choice lists its default first and then the alternatives, so BGRx stands twice and
    // the count is 9: one default and eight layouts. The lowest rate, 0/1, also lets in sources of
    // variable rate.
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA,
                               SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR,
                               SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate)));
}

// PipeWire's listener macro casts the C way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
void ListenToRegistry(pw_registry* registry, spa_hook* hook, const pw_registry_events* events,
                      void* data) {
    pw_registry_add_listener(registry, hook, events, data);
}
#pragma GCC diagnostic pop

} // namespace

// Nested in the class so that it can name the private callbacks. PipeWire keeps a pointer to a
// listener's table, so the tables are function statics that outlive the hooks.
struct CPipeWireStream::Events {
    static const pw_registry_events& Registry() {
        static const pw_registry_events events = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global_remove = &CPipeWireStream::OnGlobalRemoved;
            return e;
        }();
        return events;
    }

    static const pw_stream_events& Table() {
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = [](void* self, pw_stream_state, pw_stream_state state,
                                 const char* error) {
                OnStateChanged(self, int(state), error);
            };
            e.param_changed = &CPipeWireStream::OnParamChanged;
            e.remove_buffer = &CPipeWireStream::OnRemoveBuffer;
            e.process = &CPipeWireStream::OnProcess;
            return e;
        }();
        return events;
    }
};

CPipeWireStream::CPipeWireStream() {
    pw_init(nullptr, nullptr);
}

CPipeWireStream::~CPipeWireStream() {
    Close();
    pw_deinit();
}

// A false return leaves what was built in the members, for Close to take down from the destructor.
// Without a core or a stream, result keeps its -1, so those failures share the last message.
bool CPipeWireStream::Open(int fd, uint32_t node) {
    m_loop = pw_thread_loop_new("zel-screencast", nullptr);
    m_context = m_loop ? pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0) : nullptr;
    if (!m_context || pw_thread_loop_start(m_loop) < 0) {
        // PipeWire has not been given the descriptor on this path, so it is closed by hand;
        // pw_context_connect_fd takes it over, even when it fails.
        close(fd);
        m_error = "PipeWire: cannot start its loop";
        return false;
    }
    // The loop thread is already running, so its objects are built under the lock, which also
    // holds its callbacks back until m_node, m_stream and the hooks are set.
    pw_thread_loop_lock(m_loop);
    m_core = pw_context_connect_fd(m_context, fd, nullptr, 0);
    if (m_core) {
        // The source's node leaving the graph is how a share the desktop ends shows here.
        m_node = node;
        m_registry = pw_core_get_registry(m_core, PW_VERSION_REGISTRY, 0);
        if (m_registry) {
            ListenToRegistry(m_registry, &m_registryListener, &Events::Registry(), this);
        }
        m_stream = pw_stream_new(m_core, "Zelcast screen",
                                 pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                   "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    }
    int result = -1;
    if (m_stream) {
        pw_stream_add_listener(m_stream, &m_listener, &Events::Table(), this);
        uint8_t buffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[] = {FormatOffer(&builder)};
        result = pw_stream_connect(
            m_stream, PW_DIRECTION_INPUT, node,
            pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    }
    pw_thread_loop_unlock(m_loop);
    if (result < 0) {
        m_error = "PipeWire: cannot connect to the screen-cast stream";
        return false;
    }
    return true;
}

void CPipeWireStream::Close() {
    if (m_loop) {
        // The loop thread may be using the stream and registry until the lock is taken. The held
        // buffer goes back while its stream still exists, and each hook comes off before its
        // object is destroyed, so the teardown calls none of the callbacks.
        pw_thread_loop_lock(m_loop);
        if (m_stream) {
            if (m_held) {
                pw_stream_queue_buffer(m_stream, m_held);
                m_held = nullptr;
            }
            spa_hook_remove(&m_listener);
            pw_stream_destroy(m_stream);
            m_stream = nullptr;
        }
        if (m_registry) {
            spa_hook_remove(&m_registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(m_registry));
            m_registry = nullptr;
        }
        pw_thread_loop_unlock(m_loop);
        // Stopping waits for the loop thread, which may need the lock to finish, so the lock is
        // released first. The context was built on the loop, so the loop is destroyed last.
        pw_thread_loop_stop(m_loop);
    }
    if (m_core) {
        pw_core_disconnect(m_core);
        m_core = nullptr;
    }
    if (m_context) {
        pw_context_destroy(m_context);
        m_context = nullptr;
    }
    if (m_loop) {
        pw_thread_loop_destroy(m_loop);
        m_loop = nullptr;
    }
}

// Being unconnected counts as an end only after streaming was reached once; an error counts at any
// time.
void CPipeWireStream::OnStateChanged(void* self, int state, const char* error) {
    auto* stream = static_cast<CPipeWireStream*>(self);
    if (state == PW_STREAM_STATE_STREAMING) {
        stream->m_streaming = true;
    }
    // A source that goes away (a closed window, a revoked grant) takes its node with it.
    if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && stream->m_streaming)) {
        if (error) {
            stream->m_error = error;
        }
        stream->m_ended = true;
    }
}

void CPipeWireStream::OnParamChanged(void* self, uint32_t id, const spa_pod* param) {
    auto* stream = static_cast<CPipeWireStream*>(self);
    // A null param means the format was cleared; the last layout and size then stay as they were.
    if (id != SPA_PARAM_Format || !param) {
        return;
    }
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) {
        return;
    }
    stream->m_order = OrderOf(info.format);
    stream->m_width = int32_t(info.size.width);
    stream->m_height = int32_t(info.size.height);
    // The reply limits buffers to plain memory and memfd, (1 << 1) | (1 << 2) = 6. DMA-BUF is left
    // out because ReadNewest needs bytes it can reach through a pointer.
    uint8_t buffer[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))))};
    pw_stream_update_params(stream->m_stream, params, 1);
}

void CPipeWireStream::OnGlobalRemoved(void* self, uint32_t id) {
    auto* stream = static_cast<CPipeWireStream*>(self);
    if (id == stream->m_node) {
        stream->m_ended = true;
    }
}

void CPipeWireStream::OnRemoveBuffer(void* self, pw_buffer* buffer) {
    // The stream takes its buffers back when it ends or renegotiates: never read a lost one.
    auto* stream = static_cast<CPipeWireStream*>(self);
    if (stream->m_held == buffer) {
        stream->m_held = nullptr;
    }
}

void CPipeWireStream::OnProcess(void* self) {
    auto* stream = static_cast<CPipeWireStream*>(self);
    // Drains the queue: with A, B and C waiting, A and B go straight back to be filled again and C
    // stays. A buffer not queued again would be lost to the stream's pool.
    pw_buffer* newest = nullptr;
    while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream->m_stream)) {
        if (newest) {
            pw_stream_queue_buffer(stream->m_stream, newest);
        }
        newest = buffer;
    }
    if (!newest) {
        return;
    }
    const spa_data& data = newest->buffer->datas[0];
    const bool whole = data.data && data.chunk && data.chunk->size > 0 &&
                       (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) == 0;
    if (!whole) {
        pw_stream_queue_buffer(stream->m_stream, newest); // keep the last good picture
        return;
    }
    // The earlier picture is given up only now that a whole one can replace it.
    if (stream->m_held) {
        pw_stream_queue_buffer(stream->m_stream, stream->m_held);
    }
    stream->m_held = newest;
}

// The callback runs under the loop's lock, so OnProcess and OnRemoveBuffer cannot take the buffer
// away meanwhile; a slow read holds up the stream. The buffer stays in m_held afterwards, so a
// still screen can be read again. True means that read was called, not that it used the picture.
bool CPipeWireStream::ReadNewest(const std::function<void(const StreamFrame&)>& read) {
    if (!m_loop) {
        return false;
    }
    pw_thread_loop_lock(m_loop);
    bool shown = false;
    if (m_held && m_order != StreamPixelOrder::Unsupported) {
        const spa_data& data = m_held->buffer->datas[0];
        StreamFrame frame;
        frame.order = m_order;
        frame.data = static_cast<const uint8_t*>(data.data) + data.chunk->offset;
        // Without a positive stride the rows are taken as tightly packed 4-byte pixels: a width of
        // 1920 gives 7680 bytes.
        frame.stride = data.chunk->stride > 0 ? data.chunk->stride : m_width * 4;
        frame.width = m_width;
        frame.height = m_height;
        read(frame);
        shown = true;
    }
    pw_thread_loop_unlock(m_loop);
    return shown;
}

} // namespace rtmpcastrel
