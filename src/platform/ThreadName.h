#pragma once

#include <pthread.h>

#include <cstring>

// Names the calling thread (at most 15 bytes are kept, as the kernel keeps). Threads a
// library starts from a named thread take its name, so the name also marks whose they are.
inline void NameThisThread(const char* name) {
    char kept[16] = {};
    std::memcpy(kept, name, strnlen(name, sizeof kept - 1));
    pthread_setname_np(pthread_self(), kept);
}
