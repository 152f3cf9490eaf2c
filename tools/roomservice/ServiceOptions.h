#pragma once

#include <optional>
#include <string>
#include <vector>

// The command line of zel-roomservice:
//   --port P --accounts FILE.json --records FILE.jsonl [--bind ADDRESS] [--requests FILE.jsonl]
struct ServiceOptions {
    int port = 8780;
    std::string bind = "127.0.0.1";
    std::string accountsFile;
    std::string recordsFile;
    std::string requestsFile; // optional: every login request, for tests of the client side

    // nullopt with `error` set when the arguments are unusable.
    static std::optional<ServiceOptions> Parse(const std::vector<std::string>& args,
                                               std::string& error);
    static const char* Usage();
};
