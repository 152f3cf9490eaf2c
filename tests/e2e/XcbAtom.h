#pragma once

#include <vector>
#include <xcb/xcb.h>

namespace zeltest {

// The atom named `name` on `connection` (made when the server has none yet); XCB_ATOM_NONE
// when the server did not answer.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name);

// The atoms in `window`'s ATOM list property `property` (empty when it has none).
std::vector<xcb_atom_t> AtomList(xcb_connection_t* connection, xcb_window_t window,
                                 const char* property);

} // namespace zeltest
