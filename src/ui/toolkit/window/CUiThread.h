#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CWindowWnd;
class CMessageLoopFrame;

// Toolkit internal: the user interface thread. It owns the Qt application object (made on first
// use by the thread that becomes the user interface thread), the registry of window handles and
// the message loops. Other threads reach it only through Post and the handle registry.
class CUiThread {
public:
    static CUiThread& Instance();

    // Creates the application object if there is none; the calling thread is then the user
    // interface thread.
    void EnsureApplication();
    bool HasApplication() const;
    bool IsUiThread() const;
    // Deletes the application object (end of the program); tasks still queued are discarded.
    void Shutdown();

    // Any thread: runs the task on the user interface thread, in posting order. False when
    // there is no user interface thread yet.
    bool Post(std::function<void()> task);
    // Any thread: runs the task on the user interface thread and waits for it (at once when
    // called there). False when there is no user interface thread, or when it ends (Shutdown)
    // before the task ran.
    bool Run(const std::function<void()>& task);

    void PostQuit(int exitCode);
    // Message loops: the outermost program loop and modal loops inside it.
    std::unique_ptr<CMessageLoopFrame> NewLoop(bool modal);
    int Exec(CMessageLoopFrame& frame);
    void Exit(CMessageLoopFrame& frame, int code);

    HWND Register(CWindowWnd* window, HWND parent);
    void Unregister(HWND hWnd);
    // User interface thread only.
    CWindowWnd* Find(HWND hWnd) const;
    std::vector<HWND> ChildrenOf(HWND parent) const;
    // Any thread.
    bool IsAlive(HWND hWnd) const;
    std::optional<HWND> ParentOf(HWND hWnd) const;

private:
    CUiThread() = default;
    void OnQuit(int exitCode);

    struct Entry {
        CWindowWnd* window;
        HWND parent;
    };
    mutable std::mutex m_lock;
    std::map<HWND, Entry> m_windows;
    std::uintptr_t m_nextHandle = 0x10000;
    std::vector<CMessageLoopFrame*> m_loops;
    std::optional<int> m_pendingQuit;
};
