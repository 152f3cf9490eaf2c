#pragma once

#include <string>

// Credentials carried by the program's first argument: any text, "?", then base64 of
// "id=ACCOUNT&pwd=PASSWORD". found is false when the argument holds no "?"; otherwise the
// login runs with account and password, even when they are empty.
struct CommandLineCredentials {
    bool found = false;
    std::string account;
    std::string password;
};

CommandLineCredentials ParseCommandLineCredentials(const std::string& firstArgument);
