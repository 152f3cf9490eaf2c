#pragma once

#include <csignal>
#include <cstddef>
#include <sys/mman.h>
#include <unistd.h>

// An alternate signal stack for the calling thread while the object lives: a stack overflow on
// the thread still reaches the crash handler, which then runs on this stack. A thread that has
// one already keeps it. Kept in the header: the engine library uses it too, and links nothing
// of the program.
class CThreadSignalStack {
public:
    static constexpr std::size_t kBytes = 256 * 1024; // the dump writer's frames fit easily

    CThreadSignalStack() {
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
            return;
        }
        const long page = sysconf(_SC_PAGESIZE);
        m_guard = page > 0 ? static_cast<std::size_t>(page) : 4096;
        void* memory = mmap(nullptr, kBytes + m_guard, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            return;
        }
        // An overflow of the handler itself faults instead of corrupting what lies below.
        mprotect(memory, m_guard, PROT_NONE);
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(memory) + m_guard;
        stack.ss_size = kBytes;
        if (sigaltstack(&stack, nullptr) != 0) {
            munmap(memory, kBytes + m_guard);
            return;
        }
        m_memory = memory;
    }

    ~CThreadSignalStack() {
        if (m_memory == nullptr) {
            return;
        }
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(m_memory, kBytes + m_guard);
    }

    CThreadSignalStack(const CThreadSignalStack&) = delete;
    CThreadSignalStack& operator=(const CThreadSignalStack&) = delete;

    // False when the thread had one already or none could be made.
    bool Installed() const { return m_memory != nullptr; }

private:
    void* m_memory = nullptr;
    std::size_t m_guard = 0;
};
