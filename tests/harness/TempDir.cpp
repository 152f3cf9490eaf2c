/*
 * Makes a uniquely named folder with mkdtemp and deletes its whole tree at destruction; an empty
 * path marks failed creation and turns the destructor into a no-op.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace zeltest {

TempDir::TempDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base && *base ? base : "/tmp");
    pattern += "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) {
        m_path = buffer.data();
    }
}

TempDir::~TempDir() {
    if (!m_path.empty()) {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing.
        std::filesystem::remove_all(m_path, error);
    }
}

std::string TempDir::File(const std::string& name) const {
    return m_path + "/" + name;
}

} // namespace zeltest
