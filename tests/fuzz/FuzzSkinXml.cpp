// Any bytes as a skin file: building never fails (a tree, or none with an error text), and a
// tree that is built can be taken down again.
#include "FuzzScratch.h"
#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/skin/CDialogBuilder.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/CUiThread.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CUiThread::Instance(); // the application object the controls need
    const std::string scratch = FuzzScratchDir() + "/";
    CPaintManagerUI::SetResourcePath(std::u16string(scratch.begin(), scratch.end()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::ofstream(FuzzScratchDir() + "/skin.xml", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    CPaintManagerUI manager;
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.Create(u"skin.xml", nullptr, &manager));
    if (root == nullptr && builder.GetLastErrorText().empty()) {
        std::abort(); // a refused skin says why
    }
    return 0;
}
