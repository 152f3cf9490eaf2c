/*
 * Formats a message to standard error when the environment variable is exactly "1"; it is read on
 * each call, and no newline is added.
 */
#include "ui/dialogs/SourceDiagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void WriteSourceDiagnostic(const char* format, ...) {
    const char* verbose = std::getenv("ZEL_VERBOSE");
    if (verbose == nullptr || std::strcmp(verbose, "1") != 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}
