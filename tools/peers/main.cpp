// zel-peers: starts the local peers of the test harness for scripts (run, benchmarks) and
// keeps them until SIGTERM or SIGINT. A server that ends (a presenter trying an outage) leaves
// the others and the display up; SIGUSR1 starts the ended servers again on their ports.

#include "PeerSet.h"
#include "PeersOptions.h"

#include <csignal>
#include <ctime>
#include <iostream>
#include <unistd.h>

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

    if (const std::string taken = PeerSet::TakenPort(*options); !taken.empty()) {
        std::cerr << "zel-peers: " << taken << "\n";
        return 1;
    }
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
    sigset_t waited = stopSignals;
    sigaddset(&waited, SIGUSR1);
    sigprocmask(SIG_BLOCK, &waited, nullptr);
    const timespec second{1, 0};
    for (;;) {
        const int sig = sigtimedwait(&waited, nullptr, &second);
        if (sig == SIGUSR1) {
            for (const std::string& name : peers.RestartEnded()) {
                std::cerr << "zel-peers: " << name << " restarted\n";
            }
            if (!options->envFile.empty()) {
                peers.WriteEnvironment(options->envFile); // new process ids
            }
        } else if (sig > 0) {
            break;
        }
        if (peers.DisplayEnded()) {
            std::cerr << "zel-peers: Xvfb ended; stopping the others\n";
            peers.Stop();
            return 1;
        }
        for (const std::string& name : peers.NewlyEndedPeers()) {
            std::cerr << "zel-peers: " << name << " ended; the others stay up (kill -USR1 "
                      << ::getpid() << " starts it again)\n";
        }
    }
    peers.Stop();
    return 0;
}
