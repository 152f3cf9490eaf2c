#include "ui/toolkit/shell/ShellNotifyIcon.h"

#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/skin/CResourceManager.h"
#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <map>
#include <memory>

namespace {

struct TrayIcon {
    NOTIFYICONDATAW data;
    std::unique_ptr<QSystemTrayIcon> shown; // null where there is no tray
};

std::map<std::pair<HWND, UINT>, TrayIcon>& Icons() {
    static std::map<std::pair<HWND, UINT>, TrayIcon> icons;
    return icons;
}

int ResourceOf(HICON icon) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(icon));
}

QIcon IconImage(HICON icon) {
    std::string bytes;
    QPixmap pixmap;
    if (CPaintManagerUI::LoadSkinFile(
            CResourceManager::GetInstance()->GetIconFile(ResourceOf(icon)), bytes)) {
        pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<uint>(bytes.size()));
    }
    return QIcon(pixmap);
}

void Apply(TrayIcon& icon, const NOTIFYICONDATAW& data) {
    if (data.uFlags & NIF_ICON) {
        icon.data.hIcon = data.hIcon;
    }
    if (data.uFlags & NIF_TIP) {
        std::copy(std::begin(data.szTip), std::end(data.szTip), std::begin(icon.data.szTip));
    }
    if (data.uFlags & NIF_MESSAGE) {
        icon.data.uCallbackMessage = data.uCallbackMessage;
    }
    if (icon.shown) {
        icon.shown->setIcon(IconImage(icon.data.hIcon));
        icon.shown->setToolTip(QString::fromUtf16(icon.data.szTip));
    }
}

// A double click arrives as a press (Trigger) and then DoubleClick.
UINT MouseMessageOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Context:
        return WM_RBUTTONDOWN;
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    default:
        return WM_LBUTTONDOWN;
    }
}

void Show(TrayIcon& icon) {
    icon.shown = std::make_unique<QSystemTrayIcon>();
    const HWND hWnd = icon.data.hWnd;
    const UINT id = icon.data.uID;
    QObject::connect(icon.shown.get(), &QSystemTrayIcon::activated,
                     [hWnd, id](QSystemTrayIcon::ActivationReason reason) {
                         auto it = Icons().find({hWnd, id});
                         if (it == Icons().end() || !(it->second.data.uFlags & NIF_MESSAGE)) {
                             return;
                         }
                         ::PostMessage(hWnd, it->second.data.uCallbackMessage, id,
                                       static_cast<LPARAM>(MouseMessageOf(reason)));
                     });
}

bool TrayAvailable() {
    return CUiThread::Instance().IsUiThread() && QSystemTrayIcon::isSystemTrayAvailable();
}

// Gives the record its icon where a tray exists. On X11 the icon is made without a tray too:
// Qt docks it once a tray appears (a panel that starts after the program). True when a tray
// shows it.
bool ShowInTray(TrayIcon& icon) {
    const bool tray = TrayAvailable();
    if (!icon.shown && CUiThread::Instance().IsUiThread() &&
        (tray || QGuiApplication::platformName() == QLatin1String("xcb"))) {
        Show(icon);
        const NOTIFYICONDATAW data = icon.data;
        Apply(icon, data);
        icon.shown->show();
    }
    return tray && icon.shown != nullptr;
}

} // namespace

HICON LoadIcon(HINSTANCE /*instance*/, int resourceId) {
    return reinterpret_cast<HICON>(static_cast<std::intptr_t>(resourceId));
}

bool Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
    if (data == nullptr) {
        return false;
    }
    auto& icons = Icons();
    const auto key = std::make_pair(data->hWnd, data->uID);
    auto it = icons.find(key);
    switch (message) {
    case NIM_ADD: {
        if (it != icons.end()) {
            // The record stays (and so does its icon); an icon kept without a tray gets one
            // that has appeared since.
            ShowInTray(it->second);
            return false;
        }
        TrayIcon& icon = icons[key];
        icon.data = *data;
        return ShowInTray(icon);
    }
    case NIM_MODIFY:
        if (it == icons.end()) {
            return false;
        }
        Apply(it->second, *data);
        return true;
    case NIM_DELETE:
        if (it == icons.end()) {
            return false;
        }
        icons.erase(it);
        return true;
    default:
        return false;
    }
}

int GetNotifyIconResource(HWND hWnd, UINT id) {
    auto it = Icons().find({hWnd, id});
    return it == Icons().end() ? -1 : ResourceOf(it->second.data.hIcon);
}

bool IsNotifyIconShown(HWND hWnd, UINT id) {
    auto it = Icons().find({hWnd, id});
    return it != Icons().end() && it->second.shown != nullptr && TrayAvailable();
}
