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

// The program's arguments as main() gets them: the credentials of the first argument (argv[1]).
// Without one nothing is found; the program's own path (argv[0]) is never parsed, since a
// folder name may hold a "?".
CommandLineCredentials ParseProgramArguments(int argc, const char* const argv[]);

// Blanks the arguments after the program's path in the process's own memory, which is what
// every local user reads as its command line (and what a crash dump could copy): the launch
// link's digest is as good as the password. Call it once they are read.
void ScrubProgramArguments(int argc, char* argv[]);
