#pragma once

#include "XvfbServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

// A private 640x480 Xvfb for one test, made the engine's display, with a connection of the
// test's own to draw and look with.
class XcbDisplayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Back once the server has done everything asked before.
    void Sync();

    std::unique_ptr<zeltest::XvfbServer> m_xvfb;
    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_root = 0;
};
