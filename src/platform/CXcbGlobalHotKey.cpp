#include "platform/CXcbGlobalHotKey.h"

#include "platform/ProgramThread.h"
#include "platform/XcbScreen.h"

#include <X11/keysym.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

xcb_keysym_t KeySymOf(unsigned key) {
    // Both ranges are consecutive, so VK_F5 becomes XK_F1 + 4. Other keys give no symbol, hence
    // keycode 0, and Grab refuses them.
    return key >= VK_F1 && key <= VK_F24 ? XK_F1 + (key - VK_F1) : XCB_NO_SYMBOL;
}

std::uint16_t ModifierMask(unsigned modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & MOD_SHIFT) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & MOD_CONTROL) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & MOD_ALT) {
        mask |= XCB_MOD_MASK_1;
    }
    return mask;
}

// The first key that produces `symbol`; 0 when none does.
xcb_keycode_t KeyCodeOf(xcb_key_symbols_t* symbols, xcb_keysym_t symbol) {
    xcb_keycode_t* codes =
        symbol != XCB_NO_SYMBOL ? xcb_key_symbols_get_keycode(symbols, symbol) : nullptr;
    const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
    // The array belongs to the caller; free accepts the null of a symbol that no key produces.
    std::free(codes);
    return code;
}

// The modifier bit that Num Lock sets: the one of the eight modifiers its key is mapped to
// (usually Mod2); 0 when it is mapped to none.
std::uint16_t NumLockMask(xcb_connection_t* connection, xcb_key_symbols_t* symbols) {
    const xcb_keycode_t numLock = KeyCodeOf(symbols, XK_Num_Lock);
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (reply == nullptr) {
        return 0;
    }
    std::uint16_t mask = 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    // The table has eight rows of perModifier keycodes. With 4 per row, Mod2 is row 4, entries 16
    // to 19, and gives 1 << 4 = 0x10. Unused entries are 0, so a keyboard without Num Lock must
    // not be searched for.
    for (int modifier = 0; modifier < 8 && numLock != 0; ++modifier) {
        const xcb_keycode_t* first = codes + modifier * perModifier;
        if (std::find(first, first + perModifier, numLock) != first + perModifier) {
            mask |= static_cast<std::uint16_t>(1U << modifier);
        }
    }
    std::free(reply);
    return mask;
}

std::uint8_t TypeOf(const xcb_generic_event_t* event) {
    // The top bit only marks events sent by another client; dropping it leaves the plain type.
    return event->response_type & 0x7F;
}

} // namespace

CXcbGlobalHotKey::~CXcbGlobalHotKey() {
    Unregister();
}

bool CXcbGlobalHotKey::Register(unsigned modifiers, unsigned key, std::function<void()> pressed) {
    Unregister();
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    const xcb_screen_t* screen = XcbScreen(m_connection, screenNumber);
    if (screen == nullptr) {
        Unregister();
        return false;
    }
    m_root = screen->root;
    m_wake = eventfd(0, EFD_CLOEXEC);
    if (m_wake < 0 || !Grab(modifiers, key)) {
        Unregister();
        return false;
    }
    m_pressed = std::move(pressed);
    m_reader = StartProgramThread("hotkey-xcb", &CXcbGlobalHotKey::ReadEvents, this);
    return true;
}

bool CXcbGlobalHotKey::Grab(unsigned modifiers, unsigned key) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
    if (symbols == nullptr) {
        return false;
    }
    m_keycode = KeyCodeOf(symbols, KeySymOf(key));
    const std::uint16_t numLock = NumLockMask(m_connection, symbols);
    xcb_key_symbols_free(symbols);
    if (m_keycode == 0) {
        return false;
    }
    // A passive grab matches the modifier state exactly: the lock modifiers need grabs of
    // their own, or the key stops working while Num Lock or Caps Lock is on.
    const std::uint16_t base = ModifierMask(modifiers);
    // For Control (0x04) with Num Lock on 0x10 the masks are 0x04, 0x06, 0x14 and 0x16. When
    // numLock is 0, they shrink to two and the repeats are skipped.
    for (const std::uint16_t locks : {std::uint16_t{0}, std::uint16_t{XCB_MOD_MASK_LOCK}, numLock,
                                      static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock)}) {
        const auto mask = static_cast<std::uint16_t>(base | locks);
        if (std::find(m_grabbed.begin(), m_grabbed.end(), mask) != m_grabbed.end()) {
            continue;
        }
        // Another client's grab of the same combination makes this one fail (BadAccess).
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 0, m_root, mask, m_keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error != nullptr) {
            std::free(error);
            return false;
        }
        // Recorded one by one, so that after a later failure Unregister releases just the grabs
        // that were obtained.
        m_grabbed.push_back(mask);
    }
    return true;
}

void CXcbGlobalHotKey::Unregister() {
    if (m_reader.joinable()) {
        const std::uint64_t one = 1;
        const ssize_t written = write(m_wake, &one, sizeof one);
        static_cast<void>(written); // an eventfd far below its limit always takes the count
        m_reader.join();
    }
    if (m_wake >= 0) {
        close(m_wake);
        m_wake = -1;
    }
    if (m_connection != nullptr) {
        for (const std::uint16_t mask : m_grabbed) {
            xcb_ungrab_key(m_connection, m_keycode, m_root, mask);
        }
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
    m_grabbed.clear();
    m_pressed = nullptr;
}

bool CXcbGlobalHotKey::IsKeyDown() const {
    xcb_query_keymap_reply_t* keymap =
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr);
    if (keymap == nullptr) {
        return false;
    }
    // The keymap has one bit per keycode: keycode 67 is bit 3 of byte 8.
    const bool down = (keymap->keys[m_keycode / 8] >> (m_keycode % 8)) & 1;
    std::free(keymap);
    return down;
}

void CXcbGlobalHotKey::ReadEvents() {
    pollfd waits[2] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {m_wake, POLLIN, 0}};
    bool down = false;
    for (;;) {
        // The queue is emptied before poll is called. Waiting for the reply in IsKeyDown can move
        // events from the socket into the library's queue, where poll would not notice them.
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            // Repeated presses of a held key find down already set and do not run the callback
            // again.
            if (TypeOf(event) == XCB_KEY_PRESS && key->detail == m_keycode && !down) {
                down = true;
                m_pressed();
            } else if (TypeOf(event) == XCB_KEY_RELEASE && key->detail == m_keycode) {
                // The server's auto-repeat sends releases while the key is held; only one the
                // keyboard state agrees with ends the press.
                down = IsKeyDown();
            }
            std::free(event);
        }
        // A null event means either an empty queue or a broken connection; without this check a
        // lost server would keep the loop spinning.
        if (xcb_connection_has_error(m_connection) != 0) {
            return;
        }
        if (poll(waits, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        // The eventfd is not read back: one wake ends the thread, and the next Register creates a
        // new one.
        if (waits[1].revents != 0) {
            return;
        }
    }
}
