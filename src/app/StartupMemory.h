#pragma once

// The process's memory settings, made first thing in main: the program runs all day beside
// what the presenter shows, and what it keeps resident is taken from them.
void ApplyStartupMemorySettings();
