#pragma once

#include "platform/SingleInstance.h"
#include "ui/main/AnotherStart.h"
#include "ui/toolkit/window/WinTypes.h"

#include <memory>

// The program's claim to its files folder: the first start runs, a later one hands its
// command line to the running program (which gets it as UM_ANOTHER_START) and ends. Made
// before anything reads or writes the files; released when main() returns.
class CProgramInstance {
public:
    explicit CProgramInstance(const AnotherStart& start);

    // True: this process runs the program. False: it ends with ExitCode().
    bool IsFirst() const { return m_first; }
    int ExitCode() const { return m_exitCode; }
    // Later starts' requests go to this window from now on.
    void DeliverTo(HWND mainWindow);
    // Before the window goes: nothing more is delivered.
    void StopDelivering();

private:
    std::unique_ptr<SingleInstance> m_instance;
    bool m_first = false;
    int m_exitCode = 1;
};
