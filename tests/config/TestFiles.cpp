/*
 * Small helpers that list a folder, read a file's mode, and run a read that might hang without
 * hanging the test.
 */
#include "TestFiles.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zeltest {

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

int ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

bool ReadsPipeWithoutBlocking(const std::string& pipePath, std::function<void()> read) {
    // Shared with the detached thread, which may still be inside set_value when this function
    // returns.
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread([finished, read = std::move(read)] {
        read();
        finished->set_value();
    }).detach();
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        return true;
    }
    // Opening the write end releases a reader blocked in its own open. Waiting afterwards keeps
    // whatever the callback refers to alive until it has finished.
    const int writer = ::open(pipePath.c_str(), O_WRONLY | O_NONBLOCK);
    done.wait();
    ::close(writer);
    return false;
}

} // namespace zeltest
