// The program's entry: program objects, skin, main window (hidden) with the login window,
// the command-line login hand-off, the single-instance claim, the message loop and the teardown.

#include "app/AnotherStartMessage.h"
#include "app/CProgramInstance.h"
#include "app/CommandLine.h"
#include "app/ProgramObjects.h"
#include "app/SkinSetup.h"
#include "app/StartupMemory.h"
#include "ui/main/CMainWnd.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/skin/ModuleResources.h"
#include "ui/toolkit/shell/QuitSignals.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

int main(int argc, char* argv[]) {
    ApplyStartupMemorySettings();
    const AnotherStart start = ParseAnotherStart(argc, argv);
    const CommandLineCredentials credentials = ParseProgramArguments(argc, argv);
    // Read whole: the launch link leaves the command line every local user reads before
    // anything else runs (nothing reads argv after this; Qt gets a command line of its own).
    ScrubProgramArguments(argc, argv);
    // One program per files folder: a later start hands its parsed command line over and ends.
    CProgramInstance instance(start);
    if (!instance.IsFirst()) {
        return instance.ExitCode();
    }
    CProgramObjects programObjects;
    // There is no COM here: the apartment steps of the Windows program fall away.
    CPaintManagerUI::SetInstance(GetModuleHandle(nullptr));
    SetUpSkin();
    // Ctrl+C, SIGTERM and a logout's SIGHUP leave through the same path as the exit dialog.
    QuitOnTerminationSignals();

    auto mainWnd = std::make_unique<CMainWnd>();
    // Created without WS_VISIBLE: it is hidden again at once, and a window mapped for those
    // few milliseconds would flash on the desktop beside the login window.
    mainWnd->Create(nullptr, u"Zelcast", WS_OVERLAPPEDWINDOW, 0, 0, 0, 990, 690);
    mainWnd->CenterWindow();
    mainWnd->ShowWindow(false);

    if (credentials.found) {
        mainWnd->LoginFromCommandLine(credentials.account, credentials.password);
    }
    instance.DeliverTo(mainWnd->GetHWND());
    const int loopCode = CPaintManagerUI::MessageLoop();
    if (const char* verbose = std::getenv("ZEL_VERBOSE");
        verbose && std::strcmp(verbose, "1") == 0) {
        std::cerr << "zelcast: message loop ended with code " << loopCode << std::endl;
    }

    instance.StopDelivering();
    mainWnd.reset(); // saves the user settings and takes its windows down
    CPaintManagerUI::Term();
    return 0;
}
