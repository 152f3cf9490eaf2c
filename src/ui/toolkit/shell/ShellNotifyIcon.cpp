#include "ui/toolkit/shell/ShellNotifyIcon.h"

#include "ui/toolkit/shell/CTrayMenu.h"
#include "ui/toolkit/shell/StatusNotifierTray.h"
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
    std::u16string menuXml;
    std::unique_ptr<CTrayMenu> menu;        // given to a tray that shows the menu itself
    std::unique_ptr<QSystemTrayIcon> shown; // null where there is no tray
    int shownResource = -1;                 // the icon the tray has: decoded once per change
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
    if (icon.shown && ResourceOf(icon.data.hIcon) != icon.shownResource) {
        icon.shownResource = ResourceOf(icon.data.hIcon);
        icon.shown->setIcon(IconImage(icon.data.hIcon));
    }
    if (icon.shown) {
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

// A StatusNotifierItem host shows the icon's menu itself and asks the program nothing on a
// right click; an XEmbed tray leaves the menu to the program (WM_RBUTTONDOWN), and a menu
// given to it would open beside the program's own.
void AttachMenu(TrayIcon& icon) {
    if (!icon.shown || icon.menu || icon.menuXml.empty() || !IsStatusNotifierTray()) {
        return;
    }
    icon.menu = std::make_unique<CTrayMenu>(icon.data.hWnd, icon.menuXml);
    icon.shown->setContextMenu(icon.menu->Menu());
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
        AttachMenu(icon);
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

bool SetNotifyIconMenu(HWND hWnd, UINT id, const std::u16string& menuXml) {
    auto it = Icons().find({hWnd, id});
    if (it == Icons().end()) {
        return false;
    }
    TrayIcon& icon = it->second;
    if (icon.menuXml != menuXml) {
        if (icon.shown) {
            icon.shown->setContextMenu(nullptr);
        }
        icon.menu.reset();
        icon.menuXml = menuXml;
    }
    AttachMenu(icon);
    return true;
}

int GetNotifyIconResource(HWND hWnd, UINT id) {
    auto it = Icons().find({hWnd, id});
    return it == Icons().end() ? -1 : ResourceOf(it->second.data.hIcon);
}

bool IsNotifyIconShown(HWND hWnd, UINT id) {
    auto it = Icons().find({hWnd, id});
    return it != Icons().end() && it->second.shown != nullptr && TrayAvailable();
}
