/*
 * Shows a message box and returns IDOK or IDCANCEL, choosing among four ways to answer. MessageBox
 * asks an active recorder first, then writes to stderr if there is no application, and otherwise
 * runs ShowBox through the UI thread. ShowBox uses the skinned window and falls back to Qt's own
 * box when the skin cannot be loaded or the window cannot be created.
 */
#include "ui/toolkit/shell/MessageBox.h"

#include "ui/toolkit/shell/CMessageBoxRecorder.h"
#include "ui/toolkit/shell/CMessageBoxWnd.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/CWindowWnd.h"

#include <QMessageBox>
#include <QPushButton>
#include <iostream>

namespace {

// Without the program's skin (a bare toolkit) the box is Qt's own.
int ShowPlainBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    CWindowWnd* ownerWindow = CUiThread::Instance().Find(owner);
    QMessageBox box(ownerWindow != nullptr ? ownerWindow->GetWidget() : nullptr);
    box.setWindowTitle(QString::fromStdU16String(caption));
    box.setText(QString::fromStdU16String(text));
    box.setIcon((type & MB_ICONWARNING) == MB_ICONWARNING ? QMessageBox::Warning
                                                          : QMessageBox::Information);
    QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    if (type & MB_OKCANCEL) {
        box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    }
    box.setDefaultButton(ok);
    box.setStyleSheet(QStringLiteral(
        "QMessageBox { background: #1E2029; } QLabel { color: #E6E8EF; font-size: 14px; "
        "min-width: 240px; } QPushButton { color: #FFFFFF; background: #2F6FED; border: none; "
        "border-radius: 4px; min-width: 72px; min-height: 28px; } "
        "QPushButton:hover { background: #4A82F0; }"));
    box.exec();
    // Added buttons have no standard code for exec() to return, so the clicked button is compared.
    // Where ok is the only button, Qt makes it the escape button too, and Escape gives IDOK.
    return box.clickedButton() == ok ? static_cast<int>(IDOK) : static_cast<int>(IDCANCEL);
}

int ShowBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    std::string skin;
    // The loaded text is not used further; this only finds out whether the skin is there.
    if (!CPaintManagerUI::LoadSkinFile(CMessageBoxWnd::kSkinFile, skin)) {
        return ShowPlainBox(owner, text, caption, type);
    }
    CMessageBoxWnd box(text, caption, type);
    // An owner that the UI thread does not know is replaced by none.
    if (box.Create(CUiThread::Instance().Find(owner) != nullptr ? owner : nullptr, caption,
                   UI_WNDSTYLE_DIALOG, WS_EX_TOOLWINDOW) == nullptr) {
        return ShowPlainBox(owner, text, caption, type);
    }
    box.CenterWindow();
    const UINT code = box.ShowModal();
    // A box without a cancel button answers IDOK however it was closed, even by Escape or
    // "closebtn".
    if (!(type & MB_OKCANCEL)) {
        return IDOK;
    }
    return code == IDOK ? static_cast<int>(IDOK) : static_cast<int>(IDCANCEL);
}

} // namespace

int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    // Comes before the application check, so a recorder works without an application and on the
    // calling thread.
    if (CMessageBoxRecorder* recorder = CMessageBoxRecorder::Active()) {
        return recorder->Record({text, caption, owner, type});
    }
    CUiThread& ui = CUiThread::Instance();
    // There is nobody to ask here, so the caller gets IDOK even with MB_OKCANCEL.
    if (!ui.HasApplication()) {
        std::cerr << "[" << QString::fromStdU16String(caption).toStdString() << "] "
                  << QString::fromStdU16String(text).toStdString() << '\n';
        return IDOK;
    }
    int answer = 0;
    // The lambda writes to locals by reference and answer is read right after, so this relies on
    // Run returning only when the box is closed.
    ui.Run([&] { answer = ShowBox(owner, text, caption, type); });
    return answer;
}
