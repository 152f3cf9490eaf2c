/*
 * Stores copies of the engine's event and status texts in order of arrival, with one mutex over
 * both lists so that a test can read while reports still come in. Readers get a snapshot, never a
 * reference into the lists.
 */
#include "RecordingNotify.h"

#include <algorithm>
#include <dirent.h>
#include <dlfcn.h>

namespace enginetest {

bool RecordingNotify::OnEngineEvent(const char* json) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(json);
    return true;
}

bool RecordingNotify::OnStatus(int32_t, const char* status) {
    std::lock_guard lock(m_mutex);
    m_statuses.push_back(status);
    return true;
}

std::vector<std::string> RecordingNotify::Statuses() {
    std::lock_guard lock(m_mutex);
    return m_statuses;
}

std::vector<std::string> RecordingNotify::Events() {
    std::lock_guard lock(m_mutex);
    return m_events;
}

size_t RecordingNotify::CountStatus(const std::string& status) {
    // Statuses takes the lock and releases it again; holding m_mutex here would deadlock, as
    // std::mutex is not recursive.
    const auto all = Statuses();
    return size_t(std::count(all.begin(), all.end(), status));
}

size_t RecordingNotify::CountEvent(const std::string& text) {
    const auto all = Events();
    return size_t(std::count(all.begin(), all.end(), text));
}

CreateRtmpPublishManagerFn LoadEngineFactory() {
    const std::string path = std::string(ZEL_BINARY_DIR) + "/lib/libRtmpCastrel.so";
    // RTLD_NOW resolves symbols at load, so an unresolved one gives null here, not a failure at a
    // later call.
    void* library = dlopen(path.c_str(), RTLD_NOW);
    return library ? reinterpret_cast<CreateRtmpPublishManagerFn>(
                         dlsym(library, kCreateRtmpPublishManagerSymbol))
                   : nullptr;
}

int ThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            // Skips "." and ".."; the other entries are thread ids.
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(dir);
    }
    return count;
}

} // namespace enginetest
