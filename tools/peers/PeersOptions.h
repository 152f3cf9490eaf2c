#pragma once

#include <optional>
#include <string>
#include <vector>

// The command line of zel-peers. A peer option without a port number starts that peer on a
// free port; with one, on exactly that port.
struct PeersOptions {
    struct Wanted {
        bool on = false;
        int port = 0; // 0: a free one
    };

    Wanted rtmp;
    Wanted mqtt;
    Wanted room;
    bool pulse = false;
    bool xvfb = false;
    int xvfbWidth = 1920;
    int xvfbHeight = 1080;
    std::string mqttUser;
    std::string mqttPassword;
    std::string accountsFile;
    std::string recordsFile;
    std::string envFile;

    // nullopt with `error` set when the arguments are unusable; `error` "help" for --help.
    static std::optional<PeersOptions> Parse(const std::vector<std::string>& args,
                                             std::string& error);
    static const char* Usage();
};
