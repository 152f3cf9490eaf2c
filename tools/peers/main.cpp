// zel-peers: starts the local peers of the test harness for scripts (run, benchmarks) and
// keeps them until SIGTERM or SIGINT.

#include "PeerSet.h"
#include "PeersOptions.h"

#include <csignal>
#include <ctime>
#include <iostream>

int main(int argc, char** argv) {
    std::string error;
    const auto options = PeersOptions::Parse({argv + 1, argv + argc}, error);
    if (!options) {
        if (error == "help") {
            std::cout << PeersOptions::Usage();
            return 0;
        }
        std::cerr << "zel-peers: " << error << "\n" << PeersOptions::Usage();
        return 2;
    }
    // Taken with sigtimedwait below; the peers start with an empty mask of their own.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&stopSignals, sig);
    }
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    PeerSet peers;
    if (!peers.Start(*options)) {
        std::cerr << "zel-peers: a peer did not start; stopping the others\n";
        peers.Stop();
        return 1;
    }
    if (!options->envFile.empty() && !peers.WriteEnvironment(options->envFile)) {
        std::cerr << "zel-peers: cannot write " << options->envFile << "\n";
        peers.Stop();
        return 1;
    }
    std::cout << "zel-peers: ready";
    for (const auto& [name, value] : peers.Environment()) {
        std::cout << " " << name << "=" << value;
    }
    std::cout << std::endl;

    // Wake once a second to notice a peer that ended by itself.
    const timespec second{1, 0};
    int status = 0;
    while (sigtimedwait(&stopSignals, nullptr, &second) < 0) {
        if (const std::string ended = peers.EndedPeer(); !ended.empty()) {
            std::cerr << "zel-peers: " << ended << " ended; stopping the others\n";
            status = 1;
            break;
        }
    }
    peers.Stop();
    return status;
}
