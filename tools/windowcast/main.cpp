// zel-window-cast BUSNAME [WINDOW_RRGGBB [MONITOR_RRGGBB]]
//
// A screen-cast portal backend for the Wayland test session that offers one application
// window: its picture is a PipeWire stream of one colour (default e08020), which no window
// covering it on the desktop can change. A monitor is offered too, of another colour (default
// 3060c0). SIGUSR1 closes the window: every stream ends, as a desktop's do when the shared
// window goes away. SIGTERM or SIGINT ends the program.
// The session's .portal file names BUSNAME with the ScreenCast interface.

#include "CWindowCastPortal.h"
#include "PipeWireHeaders.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <systemd/sd-bus.h>

namespace {

struct Program {
    pw_main_loop* main = nullptr;
    sd_bus* bus = nullptr;
    std::unique_ptr<CWindowCastPortal> portal;
};

void OnBus(void* data, int, uint32_t) {
    auto* program = static_cast<Program*>(data);
    int r = 0;
    while ((r = sd_bus_process(program->bus, nullptr)) > 0) {
    }
    sd_bus_flush(program->bus);
    if (r < 0) {
        std::fprintf(stderr, "zel-window-cast: the session bus went away\n");
        pw_main_loop_quit(program->main);
    }
}

void OnTimer(void* data, uint64_t) {
    static_cast<Program*>(data)->portal->Trigger();
}

void OnCloseWindow(void* data, int) {
    static_cast<Program*>(data)->portal->CloseWindow();
}

void OnQuit(void* data, int) {
    pw_main_loop_quit(static_cast<Program*>(data)->main);
}

int Run(const char* name, uint32_t window, uint32_t monitor) {
    Program program;
    program.main = pw_main_loop_new(nullptr);
    pw_loop* loop = program.main ? pw_main_loop_get_loop(program.main) : nullptr;
    pw_context* context = loop ? pw_context_new(loop, nullptr, 0) : nullptr;
    pw_core* core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    if (!core) {
        std::fprintf(stderr, "zel-window-cast: no PipeWire\n");
        return 1;
    }
    if (sd_bus_open_user(&program.bus) < 0) {
        std::fprintf(stderr, "zel-window-cast: no session bus\n");
        return 1;
    }
    program.portal = std::make_unique<CWindowCastPortal>(program.bus, core, window, monitor);
    if (!program.portal->Register() || sd_bus_request_name(program.bus, name, 0) < 0) {
        std::fprintf(stderr, "zel-window-cast: cannot serve %s\n", name);
        return 1;
    }
    pw_loop_add_io(loop, sd_bus_get_fd(program.bus), SPA_IO_IN, false, OnBus, &program);
    spa_source* timer = pw_loop_add_timer(loop, OnTimer, &program);
    timespec frame{0, 1000000000 / 30};
    pw_loop_update_timer(loop, timer, &frame, &frame, false);
    pw_loop_add_signal(loop, SIGUSR1, OnCloseWindow, &program);
    pw_loop_add_signal(loop, SIGTERM, OnQuit, &program);
    pw_loop_add_signal(loop, SIGINT, OnQuit, &program);
    OnBus(&program, 0, 0); // what came while the name was being taken
    pw_main_loop_run(program.main);
    program.portal.reset();
    sd_bus_flush_close_unref(program.bus);
    pw_core_disconnect(core);
    pw_context_destroy(context);
    pw_main_loop_destroy(program.main);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: zel-window-cast BUSNAME [WINDOW_RRGGBB [MONITOR_RRGGBB]]\n");
        return 2;
    }
    const auto colour = [&](int i, uint32_t fallback) {
        return argc > i ? uint32_t(std::strtoul(argv[i], nullptr, 16)) : fallback;
    };
    const uint32_t window = colour(2, 0xe08020);
    const uint32_t monitor = colour(3, 0x3060c0);
    // The loop takes these signals through a signalfd: no thread may take them first.
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : {SIGUSR1, SIGTERM, SIGINT}) {
        sigaddset(&handled, signal);
    }
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    pw_init(&argc, &argv);
    const int status = Run(argv[1], window, monitor);
    pw_deinit();
    return status;
}
