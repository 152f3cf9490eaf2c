#pragma once

#include <xcb/xcb.h>

namespace zeltest {

// The atom named `name` on `connection` (made when the server has none yet); XCB_ATOM_NONE
// when the server did not answer.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name);

} // namespace zeltest
