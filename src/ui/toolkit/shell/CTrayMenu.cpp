/*
 * Turns a menu skin into a QMenu once, at construction. The skin's controls are built only to be
 * read: each visible menu element becomes an action with its text and enabled state, and
 * triggering it posts the choice through PostMenuChoice.
 */
#include "ui/toolkit/shell/CTrayMenu.h"

#include "ui/toolkit/controls/CContainerUI.h"
#include "ui/toolkit/menu/CMenuElementUI.h"
#include "ui/toolkit/menu/CMenuWnd.h"
#include "ui/toolkit/skin/CDialogBuilder.h"

#include <QAction>
#include <cstdio>
#include <memory>

CTrayMenu::CTrayMenu(HWND target, const std::u16string& menuXml) {
    CDialogBuilder builder;
    const std::unique_ptr<CControlUI> root(builder.Create(menuXml, nullptr, nullptr));
    auto* items = dynamic_cast<CContainerUI*>(root.get());
    if (items == nullptr) {
        const std::u16string& error = builder.GetLastErrorText();
        std::fprintf(stderr, "zelcast: the tray menu: %s\n",
                     QString::fromStdU16String(error).toStdString().c_str());
        return;
    }
    for (int i = 0; i < items->GetCount(); ++i) {
        auto* item = dynamic_cast<CMenuElementUI*>(items->GetItemAt(i));
        if (item == nullptr || !item->IsVisible()) {
            continue;
        }
        QAction* action = m_menu.addAction(QString::fromStdU16String(item->GetText()));
        action->setEnabled(item->IsEnabled());
        // The lambda holds copies of the strings because root, and the items with it, is gone when
        // the constructor returns. The choice is posted as unchecked, as there is no check map
        // here.
        QObject::connect(
            action, &QAction::triggered,
            [target, name = item->GetName(), userData = item->GetUserData(),
             text = item->GetText()] { PostMenuChoice(target, name, userData, text, false); });
    }
}
