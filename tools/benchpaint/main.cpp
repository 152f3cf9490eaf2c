// zel-bench-paint PROGRAM [ARG...]: starts the program and prints the milliseconds from its
// start until the screen's centre column shows the login window's blue (its logo and its
// login button), then ends the program. Prints "timeout" after 10 s.
// The column is read straight from the X server every millisecond, so the figure is when
// the picture is on the screen, not when the program thinks it drew it.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

bool ShowsBlue(xcb_connection_t* connection, xcb_window_t root, int x, int height) {
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x),
                                          0, 1, uint16_t(height), ~0u),
                            nullptr);
    if (!reply) {
        return false;
    }
    const uint8_t* pixels = xcb_get_image_data(reply);
    const int count = xcb_get_image_data_length(reply) / 4;
    bool blue = false;
    for (int i = 0; i < count && !blue; ++i) {
        const int b = pixels[4 * i], r = pixels[4 * i + 2];
        blue = b > 150 && b > r + 60;
    }
    free(reply);
    return blue;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zel-bench-paint PROGRAM [ARG...]\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "zel-bench-paint: cannot connect to the X server\n");
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const int x = screen->width_in_pixels / 2;
    if (ShowsBlue(connection, screen->root, x, screen->height_in_pixels)) {
        std::fprintf(stderr, "zel-bench-paint: the screen shows blue already\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    bool painted = false;
    while (!painted && std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
        painted = ShowsBlue(connection, screen->root, x, screen->height_in_pixels);
        if (!painted) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (painted) {
        std::printf("%lld\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    } else {
        std::printf("timeout\n");
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return painted ? 0 : 1;
}
