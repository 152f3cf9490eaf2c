#pragma once

#include <xcb/xcb.h>

// The screen a connection was opened on (the number xcb_connect gave back); null when the
// connection failed or the server has no such screen.
const xcb_screen_t* XcbScreen(xcb_connection_t* connection, int screenNumber);
