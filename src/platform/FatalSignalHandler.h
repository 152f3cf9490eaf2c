#pragma once

#include <csignal>

// The process's last chance on a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL).

// Called on the thread that received the signal, on the alternate signal stack where that
// thread has one, with the five signals blocked. It must only use async-signal-safe calls.
using FatalSignalCallback = void (*)(int signal, siginfo_t* info, void* context);

// Installs `callback` for the five signals and gives the calling thread an alternate signal
// stack, so that even a stack overflow on it can be reported. After the callback the handlers
// that were installed before are put back and the signal is delivered again, so the previous
// handler or the default action ends the process. Only the first crashing thread runs the
// callback; a second one waits for the first to end the process. Called once, outside any
// signal handler; false when nothing could be installed.
bool InstallFatalSignalHandler(FatalSignalCallback callback);
