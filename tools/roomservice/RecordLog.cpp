#include "RecordLog.h"

#include "CompactJson.h"

#include <fcntl.h>
#include <unistd.h>

RecordLog::RecordLog(std::string path) : m_path(std::move(path)) {}

bool RecordLog::Append(const Json::Value& record) {
    const std::string line = CompactJson(record) + "\n";
    std::lock_guard lock(m_mutex);
    const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // One write of the whole line: with O_APPEND the line lands after any earlier one.
    const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
    return written == static_cast<ssize_t>(line.size());
}
