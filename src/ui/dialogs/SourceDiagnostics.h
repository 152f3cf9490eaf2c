#pragma once

// The source dialogs' diagnostic lines: to standard error, only with ZEL_VERBOSE=1.
void WriteSourceDiagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));
