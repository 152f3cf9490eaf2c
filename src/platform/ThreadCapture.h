#pragma once

#include "platform/MinidumpContext.h"

#include <atomic>
#include <cstdint>
#include <sys/types.h>

// Stops the other threads of the process while a crash dump is written and records their CPU
// contexts: each thread is sent a real-time signal whose handler stores its context and waits
// until the dump is done. Everything here after PrepareThreadCapture is async-signal-safe.

struct CapturedThread {
    pid_t tid = 0;
    std::atomic<int> state{0};   // see ThreadCapture.cpp
    std::size_t contextSize = 0; // 0: this processor has no context layout
    uint64_t stackPointer = 0;
    alignas(16) unsigned char context[kMaxMinidumpContextSize];
};

// Installs the capture signal's handler. Called once, outside any signal handler; false when
// the handler cannot be installed (the dump then lists the other threads without contexts).
bool PrepareThreadCapture();

// Fills threads[0..count) (their tid set by the caller; the calling thread must not be among
// them) with their contexts, waiting at most about half a second in all. The threads stay
// stopped until ReleaseCapturedThreads.
void CaptureThreads(CapturedThread* threads, std::size_t count);
void ReleaseCapturedThreads();
// True when the thread answered: its context and stack pointer are then set.
bool WasCaptured(const CapturedThread& thread);
