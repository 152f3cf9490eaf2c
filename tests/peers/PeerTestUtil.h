#pragma once

#include <sys/types.h>

namespace zeltest {

// True when `pid` names no process at all, not even a zombie waiting to be reaped.
bool ProcessGone(pid_t pid);

} // namespace zeltest
