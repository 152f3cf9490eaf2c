// zel-fault-proxy UPSTREAM_PORT: the test harness's fault proxy for scripts (benchmarks). Prints
// "port N" once it listens, then takes one command a line on standard input, answering "ok"
// (or "?" to what it does not know): blackhole, cut, throttle KBIT, delay MS, restore, and
// flood N / flood-after-handshake N (RtmpChunkStreamFlood of N streams, now or into the
// connections that come). Ends when its input does.

#include "FaultProxy.h"
#include "RtmpChunkFlood.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool Apply(zeltest::FaultProxy& proxy, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    long value = -1;
    words >> command >> value;
    if (command == "blackhole") {
        proxy.BlackHole();
    } else if (command == "cut") {
        proxy.Cut();
    } else if (command == "throttle" && value >= 0) {
        proxy.Throttle(static_cast<int>(value));
    } else if (command == "delay" && value >= 0) {
        proxy.Delay(std::chrono::milliseconds(value));
    } else if (command == "restore") {
        proxy.Restore();
    } else if (command == "flood" && value > 0) {
        proxy.InjectNow(zeltest::RtmpChunkStreamFlood(static_cast<int>(value)));
    } else if (command == "flood-after-handshake" && value > 0) {
        proxy.InjectAfterHandshake(zeltest::RtmpChunkStreamFlood(static_cast<int>(value)));
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int upstream = argc == 2 ? std::atoi(argv[1]) : 0;
    if (upstream <= 0) {
        std::cerr << "usage: zel-fault-proxy UPSTREAM_PORT\n";
        return 2;
    }
    const auto proxy = zeltest::FaultProxy::Start(upstream);
    if (!proxy) {
        return 1;
    }
    std::cout << "port " << proxy->Port() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        std::cout << (Apply(*proxy, line) ? "ok" : "?") << std::endl;
    }
    return 0;
}
