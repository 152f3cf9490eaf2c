#pragma once

#include <memory>
#include <optional>
#include <string>

// A zip archive of skin files held in memory (the skin embedded in the program). Read only.
class CSkinArchive {
public:
    // nullptr when the bytes are not a zip archive.
    static std::unique_ptr<CSkinArchive> Open(const void* data, size_t size);
    ~CSkinArchive();

    CSkinArchive(const CSkinArchive&) = delete;
    CSkinArchive& operator=(const CSkinArchive&) = delete;

    // The bytes of the entry named `name` ("images/x.png"); nullopt when there is none.
    std::optional<std::string> Read(const std::string& name) const;

private:
    CSkinArchive() = default;
    std::string m_bytes;
    struct zip* m_zip = nullptr;
};
