// zel-roomservice: the local room service. Answers the login request from an accounts file
// and appends the usage-record posts to a JSON-lines file. Stops on SIGTERM or SIGINT.

#include "RoomServer.h"
#include "ServiceOptions.h"

#include <csignal>
#include <iostream>
#include <pthread.h>
#include <thread>

int main(int argc, char** argv) {
    std::string error;
    const auto options = ServiceOptions::Parse({argv + 1, argv + argc}, error);
    if (!options) {
        std::cerr << "zel-roomservice: " << error << "\n" << ServiceOptions::Usage();
        return 2;
    }
    // The signals are taken by one waiting thread; every other thread (the server's
    // pool) inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    RoomServer server(*options);
    if (!server.Open(error)) {
        std::cerr << "zel-roomservice: " << error << "\n";
        return 1;
    }
    std::thread stopper([&] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.Stop();
    });
    std::cout << "zel-roomservice: ready on http://" << options->bind << ":" << server.Port()
              << std::endl;
    server.Serve();
    // Serve also returns when listening fails; wake the stopper so it can be joined.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}
