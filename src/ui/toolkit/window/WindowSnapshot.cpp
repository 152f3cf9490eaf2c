#include "ui/toolkit/window/WindowSnapshot.h"

#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/CWindowWnd.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

bool SaveWindowSnapshot(HWND hWnd, const std::string& pngPath) {
    CWindowWnd* window = CUiThread::Instance().Find(hWnd);
    if (window == nullptr || window->GetWidget() == nullptr) {
        return false;
    }
    return window->GetWidget()->grab().save(QString::fromStdString(pngPath), "PNG");
}
