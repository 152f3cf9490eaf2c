#pragma once

#include <string>
#include <vector>

// What happens on a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL): a minidump of the
// process is written to a new file beside dumpPath and renamed to it (replacing an earlier one,
// or a link or pipe planted there, without following or opening it; readable by the user only),
// then the reporter is started, not waited for, with reporterArguments followed by the process
// id in decimal; then the previous handler or the default action ends the process. A dump file
// that cannot be created still leaves the reporter started; a missing reporter is not noticed.
struct CrashDumpPlan {
    std::string dumpPath;
    std::string reporterPath; // "" = no reporter
    std::vector<std::string> reporterArguments;
};

// Prepares everything the handler needs and installs it; called once, outside any signal
// handler. False when it could not be installed (the program then runs on without it).
bool InstallCrashDumpHandler(CrashDumpPlan plan);

// Replaces the reporter's arguments (a login changes the account they name); outside any
// signal handler, after a successful installation. A crash meanwhile sees the old arguments
// or the new ones, never a mix: the new set is made whole before it is put in place, and the
// old one stays in memory.
void UpdateCrashReporterArguments(std::vector<std::string> reporterArguments);
