// zel-bench-clock: shows the wall-clock time in milliseconds (its low 32 bits) as a row of 32
// blocks at the screen's top-left corner, white for a one, most significant first, redrawn
// every millisecond. A receiver that decodes the row from a frame of the stream and compares
// it with its own clock at arrival has the frame's glass-to-glass latency.
//
//   zel-bench-clock [BLOCK]   BLOCK: the side of one block in pixels (default 16)
// Runs until killed. Each time is drawn into a pixmap and copied to the window in one
// request, so a screen grab never sees half of two times.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr int kBits = 32;

uint32_t WallMs() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

int main(int argc, char** argv) {
    const int block = argc > 1 ? std::max(4, std::atoi(argv[1])) : 16;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "zel-bench-clock: cannot connect to the X server\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint16_t width = uint16_t(block * kBits);
    const uint16_t height = uint16_t(block);
    const xcb_window_t window = xcb_generate_id(connection);
    // Override-redirect: no window manager moves it, and it stays above what maps before it.
    const uint32_t attributes[] = {screen->black_pixel, 1};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, attributes);
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, screen->root_depth, pixmap, window, width, height);
    const xcb_gcontext_t white = xcb_generate_id(connection);
    const xcb_gcontext_t black = xcb_generate_id(connection);
    xcb_create_gc(connection, white, window, XCB_GC_FOREGROUND, &screen->white_pixel);
    xcb_create_gc(connection, black, window, XCB_GC_FOREGROUND, &screen->black_pixel);
    xcb_map_window(connection, window);
    const xcb_rectangle_t all = {0, 0, width, height};
    uint32_t shown = 0;
    for (int tick = 0;; ++tick) {
        const uint32_t ms = WallMs();
        if (ms != shown) {
            shown = ms;
            std::vector<xcb_rectangle_t> ones;
            for (int bit = 0; bit < kBits; ++bit) {
                if (ms & (1u << (kBits - 1 - bit))) {
                    ones.push_back({int16_t(bit * block), 0, uint16_t(block), uint16_t(block)});
                }
            }
            xcb_poly_fill_rectangle(connection, pixmap, black, 1, &all);
            xcb_poly_fill_rectangle(connection, pixmap, white, uint32_t(ones.size()), ones.data());
            xcb_copy_area(connection, pixmap, window, black, 0, 0, 0, 0, width, height);
            if (tick % 1000 == 0) {
                const uint32_t above = XCB_STACK_MODE_ABOVE;
                xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            }
            xcb_flush(connection);
            if (xcb_connection_has_error(connection)) {
                return 1;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}
