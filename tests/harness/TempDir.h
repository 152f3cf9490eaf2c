#pragma once

#include <string>

namespace zeltest {

// A private folder (mode 700) under $TMPDIR or /tmp, removed with everything in it at
// destruction. Paths stay short on purpose: Unix socket paths are limited to 107 bytes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "zeltest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the folder could not be created.
    const std::string& Path() const { return m_path; }
    // Path() + "/" + name.
    std::string File(const std::string& name) const;

private:
    std::string m_path;
};

} // namespace zeltest
