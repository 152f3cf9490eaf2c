/*
 * Brings up an X server per test and drops the connection before the fixture destroys that server.
 */
#include "XcbDisplayTest.h"

#include <cstdlib>

void XcbDisplayTest::SetUp() {
    m_xvfb = zeltest::XvfbServer::Start(640, 480);
    ASSERT_NE(m_xvfb, nullptr);
    setenv("DISPLAY", m_xvfb->Display().c_str(), 1);
    m_x = xcb_connect(m_xvfb->Display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(m_x), 0);
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
}

void XcbDisplayTest::TearDown() {
    if (m_x) {
        xcb_disconnect(m_x);
    }
}

void XcbDisplayTest::Sync() {
    // Requests are handled in order, so this reply proves the earlier ones ran.
    free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
}
