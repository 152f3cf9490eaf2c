/*
 * Turns atom names into ids and reads a window's list of atoms, waiting for the server's reply
 * each time; AtomList first interns its property name through InternAtom.
 */
#include "XcbAtom.h"

#include <cstdlib>
#include <cstring>

namespace zeltest {

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

std::vector<xcb_atom_t> AtomList(xcb_connection_t* connection, xcb_window_t window,
                                 const char* property) {
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, InternAtom(connection, property), XCB_ATOM_ATOM, 0,
                         64),
        nullptr);
    // A property the window lacks is answered with format 0, which leaves the list empty.
    if (reply != nullptr && reply->format == 32) {
        const auto* value = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes here, so 12 bytes make three atoms. The request fetches 64 at
        // most.
        atoms.assign(value, value + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return atoms;
}

} // namespace zeltest
