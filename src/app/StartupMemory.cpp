#include "app/StartupMemory.h"

#include <malloc.h>
#include <sys/prctl.h>

void ApplyStartupMemorySettings() {
    // x264 asks for transparent huge pages for its frame buffers; a 2 MB page is resident
    // whole, with parts the encoder never touches: some 6 MB more while live at 1280x720,
    // for no encoding speed that can be measured at these sizes.
    ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    // glibc gives each thread that allocates at once an arena of its own, up to eight a core,
    // each keeping what was freed in it; the program's few threads that allocate at all
    // allocate little, and share two without waiting for each other measurably.
    ::mallopt(M_ARENA_MAX, 2);
}
