#pragma once

#include <mutex>
#include <string>
#include <utility>

// A text that one thread writes while others read it (a login worker names the account file
// the user interface thread reads). Copies carry the value, not the lock.
class LockedText {
public:
    LockedText() = default;
    LockedText(const LockedText& other) : m_text(other.Get()) {}
    LockedText& operator=(const LockedText& other) {
        if (this != &other) {
            Set(other.Get());
        }
        return *this;
    }

    std::string Get() const {
        std::lock_guard lock(m_lock);
        return m_text;
    }
    void Set(std::string text) {
        std::lock_guard lock(m_lock);
        m_text = std::move(text);
    }

private:
    mutable std::mutex m_lock;
    std::string m_text;
};
