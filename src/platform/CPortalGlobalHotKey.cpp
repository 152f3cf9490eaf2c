/*
 * Binds one global shortcut through the desktop portal over the user's D-Bus and calls a function
 * when it is pressed. Register opens a session, subscribes to the Activated signal, binds the key
 * and then starts a thread that dispatches bus messages. From then on that thread works on the bus
 * connection, so Unregister stops and joins it before touching the signal slot or the session. The
 * callback runs on the reading thread and must not call Register or Unregister, because the join
 * would wait for its own thread.
 */
#include "platform/CPortalGlobalHotKey.h"

#include "platform/DesktopPortal.h"
#include "platform/ProgramThread.h"

#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

namespace {

using namespace desktopportal;

constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr std::chrono::milliseconds kAnswerTimeout(5000);

// Returns nullptr on failure; callers turn that into a negative r, which skips the remaining
// building steps and is passed on to Ask.
sd_bus_message* NewCall(sd_bus* bus, const char* member) {
    sd_bus_message* call = nullptr;
    return sd_bus_message_new_method_call(bus, &call, kService, kPath, kShortcuts, member) < 0
               ? nullptr
               : call;
}

} // namespace

// Expects a function key, counted from VK_F1: VK_F11 is 10 above it and gives "F11". Modifiers
// other than these three are left out of the text.
std::string ShortcutTrigger(unsigned modifiers, unsigned key) {
    std::string trigger;
    if (modifiers & MOD_CONTROL) trigger += "CTRL+";
    if (modifiers & MOD_ALT) trigger += "ALT+";
    if (modifiers & MOD_SHIFT) trigger += "SHIFT+";
    return trigger + "F" + std::to_string(key - VK_F1 + 1);
}

CPortalGlobalHotKey::CPortalGlobalHotKey(std::string id) : m_id(std::move(id)) {}

// A refusal that is not kFailed returns false without a message.
bool CPortalGlobalHotKey::Answered(unsigned code) {
    if (code == kFailed) {
        std::fprintf(stderr, "zelcast: global shortcuts: %s\n", m_error.c_str());
    }
    return code == kGranted;
}

CPortalGlobalHotKey::~CPortalGlobalHotKey() {
    // Must come first: the reading thread still uses the connection closed on the next line.
    Unregister();
    sd_bus_flush_close_unref(m_bus);
}

bool CPortalGlobalHotKey::Connect() {
    // The connection is kept across Register and Unregister and closed only by the destructor.
    if (m_bus) {
        return true;
    }
    if (sd_bus_open_user(&m_bus) < 0) {
        // Reset so that the next call tries again instead of taking the connection for open.
        m_bus = nullptr;
        return false;
    }
    // sd-bus counts in microseconds: 5000 ms become 5,000,000.
    sd_bus_set_method_call_timeout(m_bus, uint64_t(kAnswerTimeout.count()) * 1000);
    return true;
}

bool CPortalGlobalHotKey::Available() {
    uint32_t version = 0;
    return Connect() && sd_bus_get_property_trivial(m_bus, kService, kPath, kShortcuts, "version",
                                                    nullptr, 'u', &version) >= 0 &&
           version > 0;
}

bool CPortalGlobalHotKey::CreateSession() {
    // The same token goes into the request and to Ask, so the answer can be matched to this call;
    // the session gets a token of its own.
    const std::string token = NewToken();
    sd_bus_message* call = NewCall(m_bus, "CreateSession");
    int r = call ? sd_bus_message_open_container(call, 'a', "{sv}") : -1;
    if (r >= 0) r = AppendString(call, "handle_token", token);
    if (r >= 0) r = AppendString(call, "session_handle_token", NewToken());
    if (r >= 0) r = sd_bus_message_close_container(call);
    const bool granted = Answered(Ask(m_bus, call, r, token, Waits{kAnswerTimeout}, &m_error,
                                      [&](const char* key, sd_bus_message* v) {
                                          return std::strcmp(key, "session_handle") == 0 &&
                                                 ReadStringVariant(v, &m_session);
                                      }));
    // Consent without a session handle is useless, since Bind and Unregister address the session
    // by it.
    return granted && !m_session.empty();
}

bool CPortalGlobalHotKey::Bind(unsigned modifiers, unsigned key) {
    const std::string token = NewToken();
    sd_bus_message* call = NewCall(m_bus, "BindShortcuts");
    int r = call ? sd_bus_message_append_basic(call, 'o', m_session.c_str()) : -1;
    // The arguments must follow the order session, list of shortcuts, parent window, options. The
    // list holds a single entry: the identifier and its properties.
    if (r >= 0) r = sd_bus_message_open_container(call, 'a', "(sa{sv})");
    if (r >= 0) r = sd_bus_message_open_container(call, 'r', "sa{sv}");
    if (r >= 0) r = sd_bus_message_append_basic(call, 's', m_id.c_str());
    if (r >= 0) r = sd_bus_message_open_container(call, 'a', "{sv}");
    if (r >= 0) r = AppendString(call, "description", "Show or hide local recording");
    if (r >= 0) r = AppendString(call, "preferred_trigger", ShortcutTrigger(modifiers, key));
    // Closes from the inside out: the properties, the entry, the list.
    if (r >= 0) r = sd_bus_message_close_container(call);
    if (r >= 0) r = sd_bus_message_close_container(call);
    if (r >= 0) r = sd_bus_message_close_container(call);
    if (r >= 0) r = sd_bus_message_append_basic(call, 's', ""); // no parent window
    if (r >= 0) r = sd_bus_message_open_container(call, 'a', "{sv}");
    if (r >= 0) r = AppendString(call, "handle_token", token);
    if (r >= 0) r = sd_bus_message_close_container(call);
    return Answered(Ask(m_bus, call, r, token, Waits{kAnswerTimeout}, &m_error));
}

int CPortalGlobalHotKey::OnActivated(sd_bus_message* m, void* self, void*) {
    auto* hotKey = static_cast<CPortalGlobalHotKey*>(self);
    const char* session = nullptr;
    const char* id = nullptr;
    // Reads only the two leading arguments. The subscription is not limited to one session, so
    // both session and identifier are compared before the callback runs.
    if (sd_bus_message_read(m, "os", &session, &id) >= 0 && hotKey->m_session == session &&
        hotKey->m_id == id) {
        hotKey->m_pressed();
    }
    return 0;
}

bool CPortalGlobalHotKey::Register(unsigned modifiers, unsigned key, std::function<void()> pressed) {
    // Registering again replaces the earlier shortcut, and no reading thread is left to compete
    // for the connection during the calls below.
    Unregister();
    if (!Connect() || !CreateSession()) {
        return false;
    }
    // Set before the subscription, so that OnActivated finds a callable function. The subscription
    // in turn precedes Bind, so a press right after binding is not missed.
    m_pressed = std::move(pressed);
    if (sd_bus_match_signal(m_bus, &m_activated, kService, kPath, kShortcuts, "Activated",
                            [](sd_bus_message* m, void* self, sd_bus_error* error) {
                                return OnActivated(m, self, error);
                            },
                            this) < 0 ||
        !Bind(modifiers, key)) {
        // Also closes the session that was already created.
        Unregister();
        return false;
    }
    m_wake = eventfd(0, EFD_CLOEXEC);
    m_reader = StartProgramThread("hotkey-portal", [this] { ReadSignals(); });
    return true;
}

void CPortalGlobalHotKey::ReadSignals() {
    pollfd fds[2] = {{sd_bus_get_fd(m_bus), 0, 0}, {m_wake, POLLIN, 0}};
    for (;;) {
        // Drains everything first: messages sd-bus has already read into its queue no longer make
        // the descriptor readable, so poll could sleep on them.
        while (sd_bus_process(m_bus, nullptr) > 0) {
        }
        // Asked anew each round, because sd-bus waits for writability only while it has output
        // pending.
        fds[0].events = short(sd_bus_get_events(m_bus));
        if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) {
            return;
        }
    }
}

void CPortalGlobalHotKey::Unregister() {
    if (m_reader.joinable()) {
        // Any nonzero count makes the eventfd readable, which wakes poll and ends ReadSignals.
        const uint64_t one = 1;
        (void)!write(m_wake, &one, sizeof one);
        m_reader.join();
    }
    if (m_wake >= 0) {
        close(m_wake);
        m_wake = -1;
    }
    // Works for a null slot too, so Unregister may be called repeatedly or after a Register that
    // stopped halfway.
    m_activated = sd_bus_slot_unref(m_activated);
    if (!m_session.empty()) {
        sd_bus_call_method(m_bus, kService, m_session.c_str(), "org.freedesktop.portal.Session",
                           "Close", nullptr, nullptr, "");
        m_session.clear();
    }
    // Dropped last, when neither the thread nor the subscription can call it any more.
    m_pressed = nullptr;
}
