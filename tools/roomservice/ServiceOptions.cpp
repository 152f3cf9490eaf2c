/*
 * Turns the argument list into a ServiceOptions value, or into an error text and nullopt.
 * Arguments are read strictly as name and value pairs; the port goes through a numeric check, and
 * the other options are stored as text through a table of pointers. Fields that no argument names
 * keep their defaults from the struct.
 */
#include "ServiceOptions.h"

#include <charconv>
#include <map>

namespace {

bool ParsePort(const std::string& text, int& port) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, port);
    // The whole text must be a number in range: "80x" stops before the end, "70000" parses but
    // exceeds 65535, and empty text is an error.
    return error == std::errc() && stop == end && port >= 0 && port <= 65535;
}

} // namespace

const char* ServiceOptions::Usage() {
    return "usage: zel-roomservice --port P --accounts FILE.json --records FILE.jsonl"
           " [--bind 127.0.0.1] [--requests FILE.jsonl]\n"
           "  --port 0 picks a free port; the ready line names the one in use.\n";
}

std::optional<ServiceOptions> ServiceOptions::Parse(const std::vector<std::string>& args,
                                                    std::string& error) {
    ServiceOptions options;
    // The pointers lead into the local options, so a repeated option simply overwrites the earlier
    // value.
    const std::map<std::string, std::string*> texts = {{"--accounts", &options.accountsFile},
                                                       {"--records", &options.recordsFile},
                                                       {"--bind", &options.bind},
                                                       {"--requests", &options.requestsFile}};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (i + 1 >= args.size()) {
            error = "missing value after " + name;
            return std::nullopt;
        }
        // Whatever follows a name is its value, even if it starts with dashes.
        const std::string& value = args[++i];
        if (name == "--port") {
            if (!ParsePort(value, options.port)) {
                error = "not a port number: " + value;
                return std::nullopt;
            }
        } else if (auto text = texts.find(name); text != texts.end()) {
            *text->second = value;
        } else {
            error = "unknown option: " + name;
            return std::nullopt;
        }
    }
    // Tested after the loop, so an empty value counts as missing too.
    if (options.accountsFile.empty() || options.recordsFile.empty()) {
        error = "--accounts and --records are required";
        return std::nullopt;
    }
    return options;
}
