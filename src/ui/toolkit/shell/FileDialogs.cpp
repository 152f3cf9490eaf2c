/*
 * Runs the file and folder pickers and copies the result to the caller. Both functions take the
 * same path: an active recorder answers, otherwise a Qt dialog does, and then one test of the
 * outcome applies to either source. An output is written only when the function returns true.
 */
#include "ui/toolkit/shell/FileDialogs.h"

#include "ui/toolkit/shell/CFileDialogRecorder.h"
#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/CWindowWnd.h"

#include <QFileDialog>
#include <QStringList>

namespace {

QWidget* OwnerWidget(HWND owner) {
    // A handle the UI thread does not know gives a null parent, so the dialog opens without an
    // owner.
    CWindowWnd* window = CUiThread::Instance().Find(owner);
    return window == nullptr ? nullptr : window->GetWidget();
}

// "Text\0*.a;*.b\0..." → Qt's "Text (*.a *.b);;...": the patterns go in the trailing
// parentheses, where Qt reads them.
QStringList QtFilters(const std::u16string& filter) {
    // Skipping empty parts drops the one after the last terminator: "A\0*.a;*.b\0" splits into "A"
    // and "*.a;*.b", which become "A (*.a *.b)".
    QStringList parts = QString::fromStdU16String(filter).split(QChar(u'\0'), Qt::SkipEmptyParts);
    QStringList filters;
    // Steps by pairs; a text left without its pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        filters << parts[i] + QStringLiteral(" (") + parts[i + 1].replace(u';', u' ') +
                       QStringLiteral(")");
    }
    return filters;
}

} // namespace

bool GetOpenFileNameW(OPENFILENAMEW* ofn) {
    if (ofn == nullptr) {
        return false;
    }
    std::optional<std::u16string> chosen;
    if (CFileDialogRecorder* recorder = CFileDialogRecorder::Active()) {
        chosen = recorder->Answer(
            {false, ofn->hwndOwner, ofn->lpstrTitle, ofn->lpstrFilter, ofn->Flags});
    } else {
        // Qt's dialogs need an application object; the recorder's branch does without one.
        CUiThread::Instance().EnsureApplication();
        const QStringList filters = QtFilters(ofn->lpstrFilter);
        // nFilterIndex counts from 1. For 0 or a number past the end, value() gives an empty
        // string instead of failing, and no filter is preselected.
        QString selected = filters.value(static_cast<int>(ofn->nFilterIndex) - 1);
        QFileDialog::Options options = QFileDialog::DontUseNativeDialog;
        const QString file = QFileDialog::getOpenFileName(
            OwnerWidget(ofn->hwndOwner), QString::fromStdU16String(ofn->lpstrTitle),
            QString::fromStdU16String(ofn->lpstrInitialDir), filters.join(QStringLiteral(";;")),
            &selected, options);
        if (!file.isEmpty()) {
            chosen = file.toStdU16String();
        }
    }
    // The size must stay below nMaxFile to leave room for a terminator: with 260, a path of 259
    // characters passes and one of 260 counts as cancelled.
    if (!chosen || chosen->empty() || chosen->size() >= ofn->nMaxFile) {
        return false;
    }
    ofn->lpstrFile = *chosen;
    return true;
}

bool SHBrowseForFolderW(const BROWSEINFOW* info, std::u16string* path) {
    if (info == nullptr || path == nullptr) {
        return false;
    }
    std::optional<std::u16string> chosen;
    if (CFileDialogRecorder* recorder = CFileDialogRecorder::Active()) {
        chosen = recorder->Answer({true, info->hwndOwner, info->lpszTitle, u"", info->ulFlags});
    } else {
        CUiThread::Instance().EnsureApplication();
        const QString folder = QFileDialog::getExistingDirectory(
            OwnerWidget(info->hwndOwner), QString::fromStdU16String(info->lpszTitle), QString(),
            QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        if (!folder.isEmpty()) {
            chosen = folder.toStdU16String();
        }
    }
    // The same limit as nMaxFile's default, fixed here because BROWSEINFOW has no size field.
    constexpr size_t kMaxPath = 260;
    if (!chosen || chosen->empty() || chosen->size() >= kMaxPath) {
        return false;
    }
    *path = *chosen;
    return true;
}
