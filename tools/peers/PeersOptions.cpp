/*
 * Turns the arguments into a PeersOptions in one left-to-right pass, using two tables from option
 * name to the field it fills. Values that may be left out are recognised by looking at the next
 * argument, which is consumed only when it fits. The first problem ends the pass with a reason in
 * `error`, and checks that span several options run after the loop.
 */
#include "PeersOptions.h"

#include <charconv>
#include <map>

namespace {

// True only when the whole text is one number: "19x" stops before the end and an overflowing value
// reports an error, so both fail.
bool ParseNumber(const std::string& text, int& number) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    return !text.empty() && error == std::errc() && stop == end;
}

// "WxH", both at least 1.
bool ParseSize(const std::string& text, int& width, int& height) {
    // "1280x720" splits at index 4 into 1280 and 720. In "1280x720x2" the second part is "720x2",
    // which is not a number, so it fails.
    const size_t x = text.find('x');
    return x != std::string::npos && ParseNumber(text.substr(0, x), width) &&
           ParseNumber(text.substr(x + 1), height) && width > 0 && height > 0;
}

} // namespace

const char* PeersOptions::Usage() {
    return "usage: zel-peers [--rtmp [PORT]] [--mqtt [PORT]] [--mqtt-user USER --mqtt-password "
           "PASS]\n"
           "                 [--room [PORT]] [--accounts FILE.json] [--records FILE.jsonl]\n"
           "                 [--pulse] [--xvfb [WxH]] [--env-file FILE]\n"
           "Starts the asked-for local peers on 127.0.0.1 (free ports unless given), writes the\n"
           "environment a client needs to FILE, prints \"zel-peers: ready\", and stops them all "
           "on\n"
           "SIGTERM or SIGINT. A server that ends leaves the others up; SIGUSR1 starts it "
           "again.\n";
}

std::optional<PeersOptions> PeersOptions::Parse(const std::vector<std::string>& args,
                                                std::string& error) {
    PeersOptions options;
    // The tables point into the local `options`, so filling a field through them changes what is
    // returned at the end.
    const std::map<std::string, Wanted*> peers = {
        {"--rtmp", &options.rtmp}, {"--mqtt", &options.mqtt}, {"--room", &options.room}};
    const std::map<std::string, std::string*> texts = {{"--mqtt-user", &options.mqttUser},
                                                       {"--mqtt-password", &options.mqttPassword},
                                                       {"--accounts", &options.accountsFile},
                                                       {"--records", &options.recordsFile},
                                                       {"--env-file", &options.envFile}};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        const bool hasNext = i + 1 < args.size();
        if (name == "--help" || name == "-h") {
            error = "help";
            return std::nullopt;
        }
        if (auto peer = peers.find(name); peer != peers.end()) {
            peer->second->on = true;
            int port = 0;
            // A next argument that is not a number is left for the following turn. "--rtmp
            // --pulse" keeps port 0 and then turns on pulse, while "--rtmp 70000" is a number and
            // fails the range check.
            if (hasNext && ParseNumber(args[i + 1], port)) {
                if (port < 1 || port > 65535) {
                    error = "not a port number: " + args[i + 1];
                    return std::nullopt;
                }
                peer->second->port = port;
                ++i;
            }
        } else if (name == "--pulse") {
            options.pulse = true;
        } else if (name == "--xvfb") {
            options.xvfb = true;
            // Unlike a port, anything not starting with "--" must be a size here, so "--xvfb big"
            // is reported as a bad size.
            if (hasNext && args[i + 1].rfind("--", 0) != 0) {
                if (!ParseSize(args[i + 1], options.xvfbWidth, options.xvfbHeight)) {
                    error = "not a screen size (WxH): " + args[i + 1];
                    return std::nullopt;
                }
                ++i;
            }
        } else if (auto text = texts.find(name); text != texts.end()) {
            if (!hasNext) {
                error = "missing value after " + name;
                return std::nullopt;
            }
            *text->second = args[++i];
        } else {
            error = "unknown option: " + name;
            return std::nullopt;
        }
    }
    // The two sides differ when exactly one of the pair is set; both or neither pass.
    if (options.mqttUser.empty() != options.mqttPassword.empty()) {
        error = "--mqtt-user and --mqtt-password go together";
        return std::nullopt;
    }
    if (!(options.rtmp.on || options.mqtt.on || options.room.on || options.pulse || options.xvfb)) {
        error = "no peer asked for";
        return std::nullopt;
    }
    return options;
}
