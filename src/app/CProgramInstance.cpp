/*
 * Decides at start-up whether this process goes on, by claiming the files folder through a
 * SingleInstance, and later passes other starts' requests to the main window. The constructor ends
 * in one of three states: first with a claim, first without one, or not first with an exit code.
 * In the last two m_instance is null, which is why the delivery methods test it.
 */
#include "app/CProgramInstance.h"

#include "app/AnotherStartMessage.h"
#include "config/AppSettings.h"
#include "platform/AppPaths.h"
#include "ui/main/CMainWnd.h"
#include "ui/toolkit/window/WinApi.h"

#include <cstdio>

CProgramInstance::CProgramInstance(const AnotherStart& start) {
    AppSettings::Instance(); // the files folder may be configured beside the program
    std::string failure;
    const std::string folder = InstanceFolder(failure);
    if (folder.empty()) {
        // Another user may have taken the shared name: the program runs, unguarded.
        std::fprintf(stderr,
                     "zelcast: cannot make sure no other Zelcast uses these files (%s); "
                     "going on\n",
                     failure.c_str());
        m_first = true;
        return;
    }
    m_instance = std::make_unique<SingleInstance>(folder, InstanceKey(FilesDir()));
    switch (m_instance->Claim(EncodeAnotherStart(start), failure)) {
    case SingleInstance::Role::Primary:
        // A toggle that wins the claim has no running program to act on, so the claim is dropped
        // and the exit code keeps its default of 1.
        if (start.kind == AnotherStart::Kind::ToggleLocalRecord) {
            std::fprintf(stderr, "zelcast: %s: Zelcast is not running\n",
                         kToggleLocalRecordOption);
            m_instance.reset();
            return;
        }
        m_first = true;
        return;
    case SingleInstance::Role::HandedOver:
        m_exitCode = 0;
        break;
    case SingleInstance::Role::Failed:
        std::fprintf(stderr, "zelcast: Zelcast runs already, and %s\n", failure.c_str());
        break;
    }
    m_instance.reset();
}

void CProgramInstance::DeliverTo(HWND mainWindow) {
    if (m_instance == nullptr) {
        return;
    }
    m_instance->Listen([mainWindow](std::string message) {
        std::optional<AnotherStart> start = DecodeAnotherStart(message);
        if (!start) {
            return;
        }
        // Made on the heap because a posted message is handled after this callback has returned;
        // the deleter passed along frees it.
        auto* posted = new AnotherStart(std::move(*start));
        ::PostMessage(mainWindow, CMainWnd::UM_ANOTHER_START, 0, reinterpret_cast<LPARAM>(posted),
                      [posted] { delete posted; });
    });
}

void CProgramInstance::StopDelivering() {
    if (m_instance != nullptr) {
        m_instance->StopListening();
    }
}
