/*
 * Offers PipeWire a video stream with one fixed format and fills every frame with the same pixel.
 * The constructor connects the stream, and the rest happens in callbacks: a format leads to the
 * buffer request, each buffer gets its own shared memory, and each process call paints one buffer
 * and queues it. The first pause or error after connecting goes to the creator through m_onNode.
 * Trigger starts a cycle only while m_streaming is set, a flag that OnStateChanged keeps.
 */
#include "CColourStream.h"
#include "PipeWireHeaders.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr uint32_t kBuffers = 4;

} // namespace

// Nested in the class so that the table can reach its private callbacks. The lambda turns the
// state enum into an int, which lets the header declare OnStateChanged without PipeWire's own
// headers. The table is static because the listener keeps a pointer to it.
struct CColourStream::Events {
    static const pw_stream_events& Table() {
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = [](void* self, pw_stream_state, pw_stream_state state, const char*) {
                OnStateChanged(self, int(state));
            };
            e.param_changed = &CColourStream::OnParamChanged;
            e.process = &CColourStream::OnProcess;
            e.add_buffer = &CColourStream::OnAddBuffer;
            e.remove_buffer = &CColourStream::OnRemoveBuffer;
            return e;
        }();
        return events;
    }
};

CColourStream::CColourStream(pw_core* core, uint32_t colour, int32_t width, int32_t height,
                             std::function<void(uint32_t)> onNode)
    : m_colour(colour), m_width(width), m_height(height), m_onNode(std::move(onNode)) {
    m_stream = pw_stream_new(core, "zel test window",
                             pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE,
                                               "Video", PW_KEY_MEDIA_CATEGORY, "Source", nullptr));
    // Stays negative when no stream could be made, so that case and a failed connect share the
    // report below.
    int result = -1;
    if (m_stream) {
        pw_stream_add_listener(m_stream, &m_listener, &Events::Table(), this);
        uint8_t buffer[512];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_rectangle size{uint32_t(width), uint32_t(height)};
        const spa_fraction rate{30, 1};
        const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)))};
        // DRIVER lets pw_stream_trigger_process start the graph's cycles; ALLOC_BUFFERS leaves the
        // memory of each buffer to OnAddBuffer. Without RT_PROCESS, OnProcess runs on the main
        // loop, so the members need no lock.
        result = pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                   pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_ALLOC_BUFFERS),
                                   params, 1);
    }
    // This call comes before the constructor returns, so the callback must not rely on the creator
    // holding the object yet.
    if (result < 0) {
        m_onNode(SPA_ID_INVALID);
    }
}

CColourStream::~CColourStream() {
    if (m_stream) {
        spa_hook_remove(&m_listener);
        pw_stream_destroy(m_stream);
    }
}

void CColourStream::Trigger() {
    if (m_streaming) {
        pw_stream_trigger_process(m_stream);
    }
}

void CColourStream::OnStateChanged(void* self, int state) {
    auto* stream = static_cast<CColourStream*>(self);
    stream->m_streaming = state == PW_STREAM_STATE_STREAMING;
    // A stream pauses again whenever its consumer stops. Emptying m_onNode before the call keeps a
    // later pause or error from answering a second time.
    if (state == PW_STREAM_STATE_PAUSED && stream->m_onNode) {
        std::exchange(stream->m_onNode, nullptr)(pw_stream_get_node_id(stream->m_stream));
    } else if (state == PW_STREAM_STATE_ERROR && stream->m_onNode) {
        std::exchange(stream->m_onNode, nullptr)(SPA_ID_INVALID);
    }
}

void CColourStream::OnParamChanged(void* self, uint32_t id, const spa_pod* param) {
    auto* stream = static_cast<CColourStream*>(self);
    // A null param means the format was cleared, which leaves no buffers to describe.
    if (id != SPA_PARAM_Format || !param) {
        return;
    }
    const int32_t stride = stream->m_width * 4;
    uint8_t buffer[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    // One block holds the whole picture: at 640 by 360 the stride is 2560 bytes and the size
    // 921600. The data type is a mask of acceptable types, here memfd alone.
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_Int(kBuffers), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(stride * stream->m_height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)))};
    pw_stream_update_params(stream->m_stream, params, 1);
}

void CColourStream::OnAddBuffer(void* self, pw_buffer* buffer) {
    auto* stream = static_cast<CColourStream*>(self);
    spa_data& data = buffer->buffer->datas[0];
    // On entry the type is still the mask of allowed types, hence the shifted bit; below it is
    // replaced by the one type chosen.
    if ((data.type & (1u << SPA_DATA_MemFd)) == 0) {
        return;
    }
    const uint32_t bytes = uint32_t(stream->m_width * 4 * stream->m_height);
    const int fd = memfd_create("zel-window", MFD_CLOEXEC);
    // A new memfd has length zero and must be grown before its pages can be used. MAP_SHARED makes
    // what is painted here visible to whoever maps the same descriptor.
    void* mapped = fd >= 0 && ftruncate(fd, bytes) == 0
                       ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                       : MAP_FAILED;
    if (mapped == MAP_FAILED) {
        if (fd >= 0) {
            close(fd);
        }
        return;
    }
    data.type = SPA_DATA_MemFd;
    data.flags = SPA_DATA_FLAG_READWRITE;
    data.fd = fd;
    data.mapoffset = 0;
    data.maxsize = bytes;
    data.data = mapped;
}

void CColourStream::OnRemoveBuffer(void*, pw_buffer* buffer) {
    spa_data& data = buffer->buffer->datas[0];
    // The plain type value marks a buffer that OnAddBuffer completed; one it gave up on still
    // holds the mask.
    if (data.type == SPA_DATA_MemFd && data.data) {
        munmap(data.data, data.maxsize);
        close(int(data.fd));
        data.data = nullptr;
    }
}

void CColourStream::OnProcess(void* self) {
    auto* stream = static_cast<CColourStream*>(self);
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream->m_stream);
    // No buffer is free while consumers hold them all; this frame is then skipped.
    if (!buffer) {
        return;
    }
    spa_data& data = buffer->buffer->datas[0];
    const int32_t stride = stream->m_width * 4;
    const uint32_t bytes = uint32_t(stride * stream->m_height);
    if (data.data && data.maxsize >= bytes) {
        // BGRx in memory: blue, green, red, unused.
        const uint32_t c = stream->m_colour;
        // Lowest byte first: 0xe08020 becomes 20 80 e0 ff.
        const uint8_t pixel[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0xff};
        auto* out = static_cast<uint8_t*>(data.data);
        for (uint32_t i = 0; i < bytes; i += 4) {
            std::copy(pixel, pixel + 4, out + i);
        }
        data.chunk->offset = 0;
        data.chunk->size = bytes;
        data.chunk->stride = stride;
    }
    // Queued even when it was not painted, since a dequeued buffer has to go back to the stream.
    pw_stream_queue_buffer(stream->m_stream, buffer);
}
