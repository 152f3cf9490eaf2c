#pragma once

#include <csignal>

// Writes a crash dump of this process in the minidump file format: system information, the
// exception record with the faulting thread's context, every thread with its context and
// stack memory, the modules mapped from files, and the process's memory map.

// Reserves the writer's working memory and records what the dump says about the system.
// Called once, outside any signal handler; false when the memory cannot be reserved.
bool PrepareMinidumpWriter();

// Writes the dump into fd (a new, empty file open for writing) for the fatal signal described
// by info and context, which arrived on the calling thread. The other threads are stopped while
// it runs. Async-signal-safe; false when the file could not be written completely.
bool WriteMinidump(int fd, int signal, const siginfo_t* info, const void* context);
