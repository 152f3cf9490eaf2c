/*
 * Answers screen-cast calls on the bus from a map of sessions keyed by object path. CreateSession
 * adds an entry and exports its session object, SelectSources records what was granted, and Start
 * makes the colour stream. Start does not reply itself: it keeps the call until the stream reports
 * its node, and AnswerStart then builds the reply. A session must therefore be created, given a
 * source and started in that order, and a call out of order gets the failure code. Closing the
 * window drops the streams but keeps the sessions.
 */
#include "CWindowCastPortal.h"
#include "PipeWireHeaders.h"

#include "platform/DesktopPortal.h"

#include <cstdio>
#include <cstring>

#include <systemd/sd-bus.h>

namespace {

using desktopportal::kFailed;
using desktopportal::kGranted;

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
// Source types are bits, so both together are offered as 1 | 2 = 3 and a request is tested with &.
constexpr uint32_t kMonitorSource = 1;
constexpr uint32_t kWindowSource = 2;
constexpr uint32_t kCursorModes = 1 | 2; // hidden, embedded: a still colour has no cursor
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;

// One getter serves all three properties; a name that matches neither comparison gets the version.
int GetUint(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
            void*, sd_bus_error*) {
    uint32_t value = 4; // the interface version
    if (std::strcmp(property, "AvailableSourceTypes") == 0) {
        value = kMonitorSource | kWindowSource;
    } else if (std::strcmp(property, "AvailableCursorModes") == 0) {
        value = kCursorModes;
    }
    return sd_bus_message_append_basic(reply, 'u', &value);
}

// The final 0 is the number of entries in a{sv}: the results are an empty dictionary.
int ReplyCode(sd_bus_message* call, uint32_t code) {
    return sd_bus_reply_method_return(call, "ua{sv}", code, 0);
}

// Opens a dictionary entry and the variant inside it, leaving both open for the caller to write
// the value. The message must already be inside an a{sv}, and AppendEntryClose must follow. A
// string is passed to append_basic as the pointer itself, a number as the address of its value.
int AppendEntryOpen(sd_bus_message* m, const char* key, const char* signature) {
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append_basic(m, 's', key);
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', signature);
    return r;
}

// Closes in reverse order, the variant first and then the entry.
int AppendEntryClose(sd_bus_message* m) {
    const int r = sd_bus_message_close_container(m);
    return r >= 0 ? sd_bus_message_close_container(m) : r;
}

// "streams" a(ua{sv}): the one source, its size, and for a monitor its place.
int AppendStreams(sd_bus_message* m, uint32_t node, uint32_t source) {
    int r = AppendEntryOpen(m, "streams", "a(ua{sv})");
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(ua{sv})");
    if (r >= 0) r = sd_bus_message_open_container(m, 'r', "ua{sv}");
    if (r >= 0) r = sd_bus_message_append_basic(m, 'u', &node);
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r >= 0) r = desktopportal::AppendUint(m, "source_type", source);
    if (r >= 0 && source == kMonitorSource) r = AppendEntryOpen(m, "position", "(ii)");
    if (r >= 0 && source == kMonitorSource) r = sd_bus_message_append(m, "(ii)", 0, 0);
    if (r >= 0 && source == kMonitorSource) r = AppendEntryClose(m);
    if (r >= 0) r = AppendEntryOpen(m, "size", "(ii)");
    if (r >= 0) r = sd_bus_message_append(m, "(ii)", kWidth, kHeight);
    if (r >= 0) r = AppendEntryClose(m);
    // Closes the property dictionary, the struct and the array of streams; the variant and entry
    // around them are left to AppendEntryClose.
    for (int i = 0; i < 3 && r >= 0; ++i) {
        r = sd_bus_message_close_container(m);
    }
    return r >= 0 ? AppendEntryClose(m) : r;
}

// "restore_data" (suv): what the portal keeps for a later session of the same grant.
int AppendRestoreData(sd_bus_message* m, uint32_t persistMode) {
    int r = desktopportal::AppendUint(m, "persist_mode", persistMode);
    if (r >= 0) r = AppendEntryOpen(m, "restore_data", "(suv)");
    if (r >= 0) r = sd_bus_message_append(m, "(suv)", "zelcast-test", 1u, "s", "window");
    return r >= 0 ? AppendEntryClose(m) : r;
}

} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wold-style-cast"
// The table is static because sd-bus refers to it for as long as the object is registered. The
// signatures fix what the handlers may read: SelectSources and Start have two object paths in
// front, then strings, then options.
const sd_bus_vtable* CWindowCastPortal::ScreenCastTable() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("CreateSession", "oosa{sv}", "ua{sv}", &CWindowCastPortal::CreateSession,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SelectSources", "oosa{sv}", "ua{sv}", &CWindowCastPortal::SelectSources,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Start", "oossa{sv}", "ua{sv}", &CWindowCastPortal::Start, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_PROPERTY("AvailableSourceTypes", "u", GetUint, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("AvailableCursorModes", "u", GetUint, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("version", "u", GetUint, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_VTABLE_END};
    return table;
}

const sd_bus_vtable* CWindowCastPortal::SessionTable() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Close", "", "", &CWindowCastPortal::CloseSession, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("Closed", "", 0), SD_BUS_VTABLE_END};
    return table;
}
#pragma GCC diagnostic pop

CWindowCastPortal::CWindowCastPortal(sd_bus* bus, pw_core* core, uint32_t window,
                                     uint32_t monitor)
    : m_bus(bus), m_core(core), m_window(window), m_monitor(monitor) {}

// Session has no destructor that releases its slot, so the slots are dropped by hand here and in
// CloseSession. The streams go afterwards, with the map.
CWindowCastPortal::~CWindowCastPortal() {
    for (auto& [path, session] : m_sessions) {
        sd_bus_slot_unref(session.object);
    }
    sd_bus_slot_unref(m_object);
}

bool CWindowCastPortal::Register() {
    // Passing this as user data is what gives the static handlers their self pointer; the portal
    // must stay at its address while registered.
    return sd_bus_add_object_vtable(m_bus, &m_object, kPath, "org.freedesktop.impl.portal.ScreenCast",
                                    ScreenCastTable(), this) >= 0;
}

// Only the second path is returned, but both are consumed. The message's read position moves on,
// so SelectSources continues with the application's name.
std::string CWindowCastPortal::SessionOf(sd_bus_message* m) {
    const char* handle = nullptr;
    const char* session = nullptr;
    return sd_bus_message_read(m, "oo", &handle, &session) >= 0 ? session : "";
}

int CWindowCastPortal::CreateSession(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* portal = static_cast<CWindowCastPortal*>(self);
    const std::string path = SessionOf(m);
    Session session;
    // A path already in the map is refused before anything is exported, so a repeated
    // CreateSession leaves the existing session untouched.
    if (path.empty() || portal->m_sessions.count(path) ||
        sd_bus_add_object_vtable(portal->m_bus, &session.object, path.c_str(),
                                 "org.freedesktop.impl.portal.Session",
                                 SessionTable(), portal) < 0) {
        return ReplyCode(m, kFailed);
    }
    portal->m_sessions.emplace(path, std::move(session));
    return ReplyCode(m, kGranted);
}

int CWindowCastPortal::SelectSources(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* portal = static_cast<CWindowCastPortal*>(self);
    const auto found = portal->m_sessions.find(SessionOf(m));
    const char* app = nullptr;
    // Holds when the options carry no types entry.
    uint32_t types = kMonitorSource; // the portal's default
    uint32_t persist = 0;
    bool restored = false; // the portal found a kept grant
    // The order matters: the arguments are read in sequence, and the options can be reached only
    // after the application's name.
    const bool read =
        found != portal->m_sessions.end() && sd_bus_message_read_basic(m, 's', &app) >= 0 &&
        desktopportal::ReadOptions(m, [&](const char* key, sd_bus_message* v) {
            if (std::strcmp(key, "types") == 0) {
                return sd_bus_message_read(v, "v", "u", &types) >= 0;
            }
            // The presence of the key is all that counts; its value is not read, and the flag
            // changes only the log line.
            if (std::strcmp(key, "restore_data") == 0) {
                restored = true;
                return false;
            }
            return std::strcmp(key, "persist_mode") == 0 &&
                   sd_bus_message_read(v, "v", "u", &persist) >= 0;
        }) >= 0;
    // With types 4, for example, neither known bit is set and the call fails.
    if (!read || (types & (kMonitorSource | kWindowSource)) == 0) {
        return ReplyCode(m, kFailed);
    }
    // Stored only after every check, so a failed call leaves the session as it was. A window wins
    // when both are allowed: types 3 gives source 2, types 1 gives source 1.
    found->second.persistMode = persist;
    found->second.source = (types & kWindowSource) ? kWindowSource : kMonitorSource;
    std::fprintf(stderr, "zel-window-cast: %s a %s\n", restored ? "restored" : "granted",
                 found->second.source == kWindowSource ? "window" : "monitor");
    return ReplyCode(m, kGranted);
}

int CWindowCastPortal::Start(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* portal = static_cast<CWindowCastPortal*>(self);
    const std::string path = SessionOf(m);
    const auto found = portal->m_sessions.find(path);
    // Source 0 means SelectSources has not succeeded yet. A session that holds a stream, even one
    // that failed, cannot be started again.
    if (found == portal->m_sessions.end() || found->second.source == 0 || found->second.stream) {
        return ReplyCode(m, kFailed);
    }
    // Answered once the window's stream has its node in the graph.
    sd_bus_message* call = sd_bus_message_ref(m);
    // If connecting fails, AnswerStart runs inside this constructor, before the pointer is stored.
    // It must not use the session's stream. The path is captured by value and looked up again, so
    // no reference into the map is kept.
    found->second.stream = std::make_unique<CColourStream>(
        portal->m_core, found->second.source == kWindowSource ? portal->m_window : portal->m_monitor,
        kWidth, kHeight,
        [portal, call, path](uint32_t node) { portal->AnswerStart(call, path, node); });
    // A positive result tells sd-bus the call is taken care of, so it sends no reply of its own.
    return 1;
}

// Each step runs only if the ones before it succeeded, and any failure ends in one place with the
// failure code. A half-built reply is never sent, because sending is the last step.
void CWindowCastPortal::AnswerStart(sd_bus_message* call, const std::string& path, uint32_t node) {
    const auto found = m_sessions.find(path);
    sd_bus_message* reply = nullptr;
    int r = node == SPA_ID_INVALID || found == m_sessions.end()
                ? -1
                : sd_bus_message_new_method_return(call, &reply);
    if (r >= 0) r = sd_bus_message_append_basic(reply, 'u', &kGranted);
    if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "{sv}");
    if (r >= 0) r = AppendStreams(reply, node, found->second.source);
    // Mode 0 asks for nothing to be kept, so the reply then has no restore data.
    if (r >= 0 && found->second.persistMode != 0) r = AppendRestoreData(reply, found->second.persistMode);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_send(m_bus, reply, nullptr);
    if (r < 0) {
        std::fprintf(stderr, "zel-window-cast: no stream for the source\n");
        ReplyCode(call, kFailed);
    }
    // Still null if no reply was made, which unref accepts.
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    // This runs from a stream event, not from bus processing, so the reply is pushed out here
    // instead of waiting for the next bus message.
    sd_bus_flush(m_bus);
}

int CWindowCastPortal::CloseSession(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* portal = static_cast<CWindowCastPortal*>(self);
    // The session object was exported at its handle, so the path the call was sent to is also the
    // map key.
    const auto found = portal->m_sessions.find(sd_bus_message_get_path(m));
    if (found != portal->m_sessions.end()) {
        // The slot is released before erase, which destroys the entry and with it the stream. An
        // unknown path still gets an empty reply.
        sd_bus_slot_unref(found->second.object);
        portal->m_sessions.erase(found);
    }
    return sd_bus_reply_method_return(m, "");
}

void CWindowCastPortal::CloseWindow() {
    for (auto& [path, session] : m_sessions) {
        // Only the stream goes: the session stays in the map and on the bus until it is closed.
        session.stream.reset();
    }
    std::fprintf(stderr, "zel-window-cast: the window closed\n");
}

void CWindowCastPortal::Trigger() {
    for (auto& [path, session] : m_sessions) {
        // Empty before Start and after CloseWindow.
        if (session.stream) {
            session.stream->Trigger();
        }
    }
}
