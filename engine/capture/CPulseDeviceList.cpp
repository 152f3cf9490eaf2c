/*
 * Runs a private PulseAudio main loop on the calling thread until the source list is complete, the
 * connection fails or three seconds pass. The callbacks run inside pa_mainloop_dispatch and report
 * through a Query on the stack, so it needs no lock.
 */
#include "capture/CPulseDeviceList.h"

#include <chrono>
#include <pulse/pulseaudio.h>

namespace rtmpcastrel {

namespace {

struct Query {
    std::vector<AudioSource> sources;
    bool done = false;
    bool failed = false;
};

// Called once for each source, then with a nonzero eol at the end of the list or on an error;
// either ends the wait.
void OnSource(pa_context*, const pa_source_info* info, int eol, void* user) {
    Query* query = static_cast<Query*>(user);
    if (eol != 0 || !info) {
        query->done = true;
        return;
    }
    if (info->monitor_of_sink == PA_INVALID_INDEX) {
        query->sources.push_back(
            {info->name ? info->name : "", info->description ? info->description : ""});
    }
}

void OnState(pa_context* context, void* user) {
    Query* query = static_cast<Query*>(user);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        // The list can be asked for only once the context is ready. The unref drops our handle,
        // not the request.
        pa_operation_unref(pa_context_get_source_info_list(context, OnSource, user));
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        query->failed = true;
        break;
    default:
        break;
    }
}

} // namespace

std::vector<AudioSource> CPulseDeviceList::Sources() {
    Query query;
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Zelcast");
    pa_context_set_state_callback(context, OnState, &query);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!query.done && !query.failed && std::chrono::steady_clock::now() < deadline) {
            // Wake at least every 100 ms to check the deadline.
            pa_mainloop_prepare(loop, 100000);
            pa_mainloop_poll(loop);
            pa_mainloop_dispatch(loop);
        }
        pa_context_disconnect(context);
    }
    pa_context_unref(context);
    pa_mainloop_free(loop);
    // A list cut short by the deadline is discarded, not returned in part.
    return query.done ? query.sources : std::vector<AudioSource>{};
}

} // namespace rtmpcastrel
