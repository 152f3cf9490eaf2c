/*
 * Obtains a screen-cast stream from the desktop portal over the session bus. Request runs the
 * steps in the order the portal needs: connect, check the source type, create a session, select
 * sources, start, and open the PipeWire remote. The session handle from CreateSession goes into
 * each later call, and the first step to fail ends the chain with its reason in m_error. The
 * session stays open after the grant; Ended polls for its closing by the desktop, and the
 * destructor closes it from this side.
 */
#include "capture/wayland/CPortalScreenCast.h"

#include "platform/DesktopPortal.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include <systemd/sd-bus.h>

namespace rtmpcastrel {

namespace {

using namespace desktopportal;

constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
// The cursor values serve both as bits to test in AvailableCursorModes and as the value sent as
// cursor_mode.
constexpr uint32_t kCursorEmbedded = 2;
constexpr uint32_t kCursorHidden = 1;
constexpr uint32_t kPersistUntilRevoked = 2;

// sd-bus counts time in microseconds: 1500 ms becomes 1500000.
uint64_t Microseconds(std::chrono::milliseconds ms) {
    return uint64_t(ms.count()) * 1000;
}

bool ReadPairVariant(sd_bus_message* m, int32_t* a, int32_t* b) {
    return sd_bus_message_read(m, "v", "(ii)", a, b) >= 0;
}

// The first stream of Start's "streams" (a(ua{sv})).
bool ReadStreams(sd_bus_message* m, CastGrant* grant) {
    // Entering the struct gives 0 when the array is empty, so that test is <= 0: a list without
    // streams fails here like a malformed one.
    if (sd_bus_message_enter_container(m, 'v', "a(ua{sv})") < 0 ||
        sd_bus_message_enter_container(m, 'a', "(ua{sv})") < 0 ||
        sd_bus_message_enter_container(m, 'r', "ua{sv}") <= 0 ||
        sd_bus_message_read_basic(m, 'u', &grant->node) < 0) {
        return false;
    }
    StreamGeometry& g = grant->geometry;
    // The callback answers whether it has read the value. Without a "position" entry positionKnown
    // is left as it was, and the caller has to do without the monitor's place.
    const int r = ReadOptions(m, [&](const char* key, sd_bus_message* v) {
        if (std::strcmp(key, "position") == 0) {
            g.positionKnown = ReadPairVariant(v, &g.left, &g.top);
            return true;
        }
        if (std::strcmp(key, "size") == 0) {
            return ReadPairVariant(v, &g.logicalWidth, &g.logicalHeight);
        }
        return false;
    });
    if (r < 0 || sd_bus_message_exit_container(m) < 0) {
        return false;
    }
    // One stream is asked for; others, should a portal send them, are passed over.
    while (sd_bus_message_at_end(m, false) == 0) {
        if (sd_bus_message_skip(m, "(ua{sv})") < 0) {
            return false;
        }
    }
    // Leaves the array and then the variant, so that the message stands just past the value for
    // whoever reads the next entry.
    return sd_bus_message_exit_container(m) >= 0 && sd_bus_message_exit_container(m) >= 0;
}

} // namespace

CPortalScreenCast::CPortalScreenCast(std::chrono::milliseconds answerTimeout, int wakeFd)
    : m_timeout(answerTimeout), m_wakeFd(wakeFd) {}

// Closing the session needs the bus, so it comes first.
CPortalScreenCast::~CPortalScreenCast() {
    CloseSession();
    sd_bus_flush_close_unref(m_bus);
}

// The result is false every time, which lets callers write "return Fail(...)" or put it after ||
// as the last resort of a condition.
bool CPortalScreenCast::Fail(const std::string& error) {
    m_error = error;
    return false;
}

bool CPortalScreenCast::Connect() {
    const int r = sd_bus_open_user(&m_bus);
    if (r < 0) {
        return Fail(std::string("no session bus: ") + std::strerror(-r));
    }
    sd_bus_set_method_call_timeout(m_bus, Microseconds(m_timeout));
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Reading this property also shows whether a screen-cast portal is there at all.
    const int got = sd_bus_get_property_trivial(m_bus, kService, kPath, kScreenCast,
                                                "AvailableCursorModes", &error, 'u',
                                                &m_cursorModes);
    // The text belongs to the error, so it is copied before the error is freed. Freeing also
    // resets the error, which makes it fit for the second query.
    std::string reason = error.message ? error.message : "";
    sd_bus_error_free(&error);
    if (got < 0) {
        return Fail("no screen-cast portal on the session bus: " + reason);
    }
    if (sd_bus_get_property_trivial(m_bus, kService, kPath, kScreenCast, "AvailableSourceTypes",
                                    &error, 'u', &m_sourceTypes) < 0) {
        reason = error.message ? error.message : "";
        sd_bus_error_free(&error);
        return Fail("the screen-cast portal tells no source types: " + reason);
    }
    return true;
}

// Null on failure; callers turn that into a negative r, which skips the remaining building steps.
sd_bus_message* CPortalScreenCast::NewCall(const char* member) {
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(m_bus, &call, kService, kPath, kScreenCast, member) < 0) {
        return nullptr;
    }
    return call;
}

// Adds the bus, the timeout, the wake descriptor and m_error to the shared helper. A negative
// built tells it that the message could not be put together.
unsigned CPortalScreenCast::Ask(sd_bus_message* call, int built, const std::string& token,
                                const std::function<bool(const char*, sd_bus_message*)>& onResult) {
    return desktopportal::Ask(m_bus, call, built, token, {m_timeout, m_wakeFd}, &m_error, onResult);
}

bool CPortalScreenCast::CreateSession() {
    // The same token goes into the message and to Ask, tying the answer to this request; the
    // session gets a token of its own.
    const std::string token = NewToken();
    sd_bus_message* call = NewCall("CreateSession");
    int r = call ? sd_bus_message_open_container(call, 'a', "{sv}") : -1;
    if (r >= 0) r = AppendString(call, "handle_token", token);
    if (r >= 0) r = AppendString(call, "session_handle_token", NewToken());
    if (r >= 0) r = sd_bus_message_close_container(call);
    const unsigned code = Ask(call, r, token, [&](const char* key, sd_bus_message* v) {
        return std::strcmp(key, "session_handle") == 0 && ReadStringVariant(v, &m_session);
    });
    if (code == kGranted && m_session.empty()) {
        return Fail("CreateSession: the portal gave no session");
    }
    // The handler writes straight into m_closed, so the match must not outlive this object;
    // CloseSession drops it. It runs only when the bus is processed.
    if (code == kGranted &&
        sd_bus_match_signal(m_bus, &m_closedMatch, kService, m_session.c_str(),
                            "org.freedesktop.portal.Session", "Closed",
                            [](sd_bus_message*, void* closed, sd_bus_error*) {
                                *static_cast<bool*>(closed) = true;
                                return 0;
                            },
                            &m_closed) < 0) {
        return Fail("CreateSession: cannot listen for the session's end");
    }
    // A refusal gets its text here. Other failures keep what Ask left in m_error.
    return code == kGranted || (code == kRefused && Fail("the portal refused a session"));
}

// A source's value is used as its bit in AvailableSourceTypes. Checking before a session exists
// spares the presenter a request the desktop cannot meet.
bool CPortalScreenCast::Offers(CastSource source) {
    if ((m_sourceTypes & uint32_t(source)) != 0) {
        return true;
    }
    // Some desktops share whole monitors only.
    return Fail(source == CastSource::Window ? "the desktop offers no window to share"
                                             : "the desktop offers no monitor to share");
}

bool CPortalScreenCast::SelectSources(CastSource source, const std::string& restoreToken) {
    const std::string token = NewToken();
    // With modes 3 the embedded cursor (2) is chosen, with modes 1 the hidden one. With modes 4
    // the choice falls to 1, which is not offered either, so the test below leaves cursor_mode out
    // and the portal uses its default.
    const uint32_t cursor = (m_cursorModes & kCursorEmbedded) ? kCursorEmbedded : kCursorHidden;
    sd_bus_message* call = NewCall("SelectSources");
    int r = call ? sd_bus_message_append_basic(call, 'o', m_session.c_str()) : -1;
    if (r >= 0) r = sd_bus_message_open_container(call, 'a', "{sv}");
    if (r >= 0) r = AppendString(call, "handle_token", token);
    if (r >= 0) r = AppendUint(call, "types", uint32_t(source));
    if (r >= 0) r = AppendBool(call, "multiple", false);
    if (r >= 0 && (m_cursorModes & cursor)) r = AppendUint(call, "cursor_mode", cursor);
    if (r >= 0) r = AppendUint(call, "persist_mode", kPersistUntilRevoked);
    if (r >= 0 && !restoreToken.empty()) r = AppendString(call, "restore_token", restoreToken);
    if (r >= 0) r = sd_bus_message_close_container(call);
    const unsigned code = Ask(call, r, token);
    return code == kGranted || (code == kRefused && Fail("the screen share was refused"));
}

bool CPortalScreenCast::Start(CastGrant* grant) {
    const std::string token = NewToken();
    sd_bus_message* call = NewCall("Start");
    int r = call ? sd_bus_message_append(call, "os", m_session.c_str(), "") : -1;
    if (r >= 0) r = sd_bus_message_open_container(call, 'a', "{sv}");
    if (r >= 0) r = AppendString(call, "handle_token", token);
    if (r >= 0) r = sd_bus_message_close_container(call);
    // Noted apart from the code, since a portal can grant the request and still send no usable
    // stream; that ends as a failure with its own text.
    bool streams = false;
    const unsigned code = Ask(call, r, token, [&](const char* key, sd_bus_message* v) {
        if (std::strcmp(key, "streams") == 0) {
            streams = ReadStreams(v, grant);
            return streams;
        }
        return std::strcmp(key, "restore_token") == 0 && ReadStringVariant(v, &grant->restoreToken);
    });
    if (code == kRefused) {
        return Fail("the screen share was refused");
    }
    if (code != kGranted) {
        return false;
    }
    return streams || Fail("Start: the portal granted no stream");
}

// Called directly instead of through Ask, because the descriptor comes in the method's own reply.
bool CPortalScreenCast::OpenRemote(CastGrant* grant) {
    sd_bus_message* call = NewCall("OpenPipeWireRemote");
    int r = call ? sd_bus_message_append(call, "oa{sv}", m_session.c_str(), 0) : -1;
    if (r < 0) {
        sd_bus_message_unref(call);
        return Fail("OpenPipeWireRemote: cannot build the call");
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(m_bus, call, Microseconds(m_timeout), &error, &reply);
    sd_bus_message_unref(call);
    const std::string reason = error.message ? error.message : "";
    sd_bus_error_free(&error);
    // Stays -1 if the call fails. The copy made below is numbered 3 or higher, which keeps it off
    // the standard streams.
    int fd = -1;
    if (r >= 0) {
        r = sd_bus_message_read_basic(reply, 'h', &fd);
    }
    // The descriptor belongs to the reply: keep a copy of our own.
    grant->pipewireFd = r >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
    sd_bus_message_unref(reply);
    if (grant->pipewireFd < 0) {
        return Fail("OpenPipeWireRemote: " + reason);
    }
    return true;
}

// Handles the messages already waiting, without blocking, until none is left or the Closed signal
// has been seen. The signal is noticed only through such processing, so this has to be called
// regularly.
bool CPortalScreenCast::Ended() {
    while (!m_closed && sd_bus_process(m_bus, nullptr) > 0) {
    }
    return m_closed;
}

// The match goes first, so its handler cannot run during the call below. A session the desktop has
// already closed is not closed again.
void CPortalScreenCast::CloseSession() {
    m_closedMatch = sd_bus_slot_unref(m_closedMatch);
    if (m_session.empty() || !m_bus || m_closed) {
        return;
    }
    sd_bus_call_method(m_bus, kService, m_session.c_str(), "org.freedesktop.portal.Session", "Close",
                       nullptr, nullptr, "");
    m_session.clear();
}

bool CPortalScreenCast::Request(CastSource source, const std::string& restoreToken,
                                CastGrant* grant) {
    // The bus is opened once and used again by a later request. OpenRemote comes last, so a
    // failure in an earlier step leaves no new descriptor in grant.
    return (m_bus || Connect()) && Offers(source) && CreateSession() &&
           SelectSources(source, restoreToken) &&
           Start(grant) && OpenRemote(grant);
}

} // namespace rtmpcastrel
