#pragma once

// Starting a program from inside a fatal-signal handler.

// Starts the program at path with argv (argv[0] first, nullptr last) and the current
// environment, without a shell and without waiting for it. The new process starts with no
// signal blocked. Async-signal-safe: it forks with the raw system call (no fork handlers, no
// locks) and the child only unblocks signals, closes every descriptor above 2 and executes. False
// when no process was created; a program that cannot be executed ends its child at once with status
// 127.
bool SpawnDetachedAsyncSafe(const char* path, char* const argv[]);
