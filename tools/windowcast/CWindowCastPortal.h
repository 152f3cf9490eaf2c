#pragma once

// The screen-cast portal backend side (org.freedesktop.impl.portal.ScreenCast) of the test
// session: a source asked for is granted without asking anyone, as a PipeWire stream of one
// colour: the window's when a window source is allowed, else the monitor's (so a client that
// falls back to the monitor shows). A grant asked to persist comes back with restore data, so
// the portal hands the client a restore token. Each grant is logged on standard error
// ("zel-window-cast: granted a window", "restored a window" when the portal brought restore
// data from a kept grant, "granted a monitor").
// Runs on the PipeWire loop's thread, as does everything in this program.

#include "CColourStream.h"

#include <map>
#include <memory>
#include <string>

#include <systemd/sd-bus.h>

struct pw_core;

class CWindowCastPortal {
public:
    // Colours 0xRRGGBB.
    CWindowCastPortal(sd_bus* bus, pw_core* core, uint32_t window, uint32_t monitor);
    ~CWindowCastPortal();
    CWindowCastPortal(const CWindowCastPortal&) = delete;
    CWindowCastPortal& operator=(const CWindowCastPortal&) = delete;

    // Registers the interface at the portal's object path; false when sd-bus refuses.
    bool Register();
    // The window closes: every stream of it ends.
    void CloseWindow();
    // The next frame of every stream.
    void Trigger();

private:
    struct Session {
        sd_bus_slot* object = nullptr; // org.freedesktop.impl.portal.Session at the handle
        uint32_t persistMode = 0;
        uint32_t source = 0; // the source type granted
        std::unique_ptr<CColourStream> stream;
    };

    static const sd_bus_vtable* ScreenCastTable();
    static const sd_bus_vtable* SessionTable();
    static int CreateSession(sd_bus_message* m, void* self, sd_bus_error* error);
    static int SelectSources(sd_bus_message* m, void* self, sd_bus_error* error);
    static int Start(sd_bus_message* m, void* self, sd_bus_error* error);
    static int CloseSession(sd_bus_message* m, void* self, sd_bus_error* error);
    // Reads the leading (handle, session handle) of a call.
    static std::string SessionOf(sd_bus_message* m);
    // Answers a pending Start with its stream's node (SPA_ID_INVALID: failed).
    void AnswerStart(sd_bus_message* call, const std::string& session, uint32_t node);

    sd_bus* const m_bus;
    pw_core* const m_core;
    const uint32_t m_window;
    const uint32_t m_monitor;
    sd_bus_slot* m_object = nullptr;
    std::map<std::string, Session> m_sessions;
};
