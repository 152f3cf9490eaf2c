#pragma once

#include "platform/IGlobalHotKey.h"

#include <cstdint>
#include <thread>
#include <vector>

struct xcb_connection_t;

// A hot key on the X server: passive key grabs on the root window, one for every combination of
// the lock modifiers (Num Lock, Caps Lock) so that the key works whichever of them is on, on a
// connection of its own whose events a thread of its own reads.
class CXcbGlobalHotKey : public IGlobalHotKey {
public:
    CXcbGlobalHotKey() = default;
    ~CXcbGlobalHotKey() override;
    CXcbGlobalHotKey(const CXcbGlobalHotKey&) = delete;
    CXcbGlobalHotKey& operator=(const CXcbGlobalHotKey&) = delete;

    bool Register(unsigned modifiers, unsigned key, std::function<void()> pressed) override;
    void Unregister() override;

private:
    bool Grab(unsigned modifiers, unsigned key);
    bool IsKeyDown() const;
    void ReadEvents();

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_keycode = 0;
    std::vector<std::uint16_t> m_grabbed; // modifier masks held
    std::function<void()> m_pressed;
    int m_wake = -1; // eventfd that ends the reading thread
    std::thread m_reader;
};
