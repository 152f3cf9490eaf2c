#pragma once

#include "platform/ThreadName.h"

// Names the calling thread while it lives and gives the old name back: a library's worker
// threads started meanwhile (an encoder's slice threads, say) carry the name of their owner
// rather than that of the thread that happened to open it.
class CThreadNameScope {
public:
    explicit CThreadNameScope(const char* name) {
        if (pthread_getname_np(pthread_self(), m_old, sizeof m_old) != 0) {
            m_old[0] = '\0';
        }
        NameThisThread(name);
    }
    ~CThreadNameScope() {
        if (m_old[0] != '\0') {
            NameThisThread(m_old);
        }
    }
    CThreadNameScope(const CThreadNameScope&) = delete;
    CThreadNameScope& operator=(const CThreadNameScope&) = delete;

private:
    char m_old[16] = {};
};
