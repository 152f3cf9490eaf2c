/*
 * Steps through the connection's screen list to the requested index; rem counts the screens left,
 * so 0 means the index is past the end.
 */
#include "platform/XcbScreen.h"

const xcb_screen_t* XcbScreen(xcb_connection_t* connection, int screenNumber) {
    if (xcb_connection_has_error(connection) != 0) {
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0 && i < screenNumber; ++i) {
        xcb_screen_next(&it);
    }
    return it.rem > 0 ? it.data : nullptr;
}
