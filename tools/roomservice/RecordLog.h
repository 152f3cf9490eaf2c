#pragma once

#include <json/value.h>
#include <mutex>
#include <string>

// A JSON-lines file that many server threads append to: one compact JSON document per line,
// written and flushed whole, so a reader never sees half a record.
class RecordLog {
public:
    explicit RecordLog(std::string path);
    RecordLog(const RecordLog&) = delete;
    RecordLog& operator=(const RecordLog&) = delete;

    // False when the file cannot be written.
    bool Append(const Json::Value& record);
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::mutex m_mutex;
};
