#pragma once

#include "platform/IGlobalHotKey.h"

#include <chrono>
#include <string>
#include <thread>

struct sd_bus;
struct sd_bus_slot;
struct sd_bus_message;

// A hot key through the desktop's GlobalShortcuts portal (Wayland desktops, where an X key
// grab only works while an X window has the focus). The shortcut is bound once under its
// identifier; the desktop may show it to the presenter and let them change the keys. The
// Activated signals are read on a thread of its own.
class CPortalGlobalHotKey : public IGlobalHotKey {
public:
    // id: the shortcut's identifier, the same for every start.
    explicit CPortalGlobalHotKey(std::string id);
    ~CPortalGlobalHotKey() override;
    CPortalGlobalHotKey(const CPortalGlobalHotKey&) = delete;
    CPortalGlobalHotKey& operator=(const CPortalGlobalHotKey&) = delete;

    // True when the desktop offers the GlobalShortcuts portal.
    bool Available();
    bool Register(unsigned modifiers, unsigned key, std::function<void()> pressed) override;
    void Unregister() override;

private:
    bool Connect();
    bool CreateSession();
    bool Bind(unsigned modifiers, unsigned key);
    // True for a granted request; a failed one is told on standard error.
    bool Answered(unsigned code);
    void ReadSignals();
    static int OnActivated(sd_bus_message* m, void* self, void* error);

    const std::string m_id;
    sd_bus* m_bus = nullptr;
    std::string m_session;
    sd_bus_slot* m_activated = nullptr;
    std::function<void()> m_pressed;
    std::string m_error;
    int m_wake = -1; // eventfd that ends the reading thread
    std::thread m_reader;
};

// "SHIFT+F11": the trigger text of the shortcuts specification the portal uses.
std::string ShortcutTrigger(unsigned modifiers, unsigned key);
