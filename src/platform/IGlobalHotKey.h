#pragma once

#include <functional>
#include <memory>

// Key modifiers and keys of a hot key, with the values the system's hot key calls use.
constexpr unsigned MOD_ALT = 0x0001;
constexpr unsigned MOD_CONTROL = 0x0002;
constexpr unsigned MOD_SHIFT = 0x0004;
constexpr unsigned VK_F1 = 0x70; // VK_F1 .. VK_F24 follow each other
constexpr unsigned VK_F11 = 0x7A;
constexpr unsigned VK_F24 = 0x87;

// A key combination that reaches this program whatever window has the keyboard focus.
class IGlobalHotKey {
public:
    virtual ~IGlobalHotKey() = default;

    // Takes the combination of `modifiers` (MOD_*) and `key` (VK_F1 .. VK_F24); `pressed` runs on
    // the service's own thread at every press (a key held down counts once). False when the
    // combination cannot be had (another program holds it, no display): then nothing is held.
    virtual bool Register(unsigned modifiers, unsigned key, std::function<void()> pressed) = 0;
    // Gives the combination back; no `pressed` call runs once this returns.
    virtual void Unregister() = 0;
};

// The display's hot key service.
std::unique_ptr<IGlobalHotKey> CreateGlobalHotKey();
