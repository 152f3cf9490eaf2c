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

namespace {

void HandleCommandLine(CMainWnd& mainWnd, int argc, char* argv[]) {
    const CommandLineCredentials credentials = ParseProgramArguments(argc, argv);
    ScrubProgramArguments(argc, argv);
    if (credentials.found) {
        mainWnd.LoginFromCommandLine(credentials.account, credentials.password);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    ApplyStartupMemorySettings();
    // One program per files folder: a later start hands its parsed command line over and ends.
    CProgramInstance instance(ParseAnotherStart(argc, argv));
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

    HandleCommandLine(*mainWnd, argc, argv);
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
