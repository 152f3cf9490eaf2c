/*
 * Drives the main window's tray icon from the panel's side of D-Bus and checks how the window
 * responds. Both test bodies log in first and then run FindItem, which fills m_service and m_path;
 * ItemProperty and CallItem address the item through these two fields, so they need a successful
 * FindItem before them. Method calls go out through Call, which sends without blocking and pumps
 * messages until the answer is in. ReadLayout and OpenMenuHas then look at the two forms of the
 * menu: the one exported over D-Bus and the one the program draws itself.
 */
#include "MainWndTrayHost.h"

#include "ui/toolkit/menu/CMenuWnd.h"
#include "ui/toolkit/shell/ShellNotifyIcon.h"
#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/CWindowWnd.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowStyles.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <gtest/gtest.h>
#include <vector>

namespace zeltest {

namespace {

struct MenuItem {
    int id = -1;
    QString label;
};

// The entries of a dbusmenu layout (ia{sv}av), its submenus flattened.
void ReadLayout(const QDBusArgument& layout, std::vector<MenuItem>& items) {
    // Each read moves the argument's cursor, so the order has to follow the signature: id,
    // properties, children. An entry is stored before its children, which puts the root first; one
    // with no "label" property gets an empty label.
    MenuItem item;
    QVariantMap properties;
    layout.beginStructure();
    layout >> item.id >> properties;
    item.label = properties.value("label").toString();
    items.push_back(item);
    layout.beginArray();
    while (!layout.atEnd()) {
        // Each child comes wrapped in a variant, whose content is again a whole (ia{sv}av)
        // structure, hence the recursion.
        QDBusVariant child;
        layout >> child;
        ReadLayout(child.variant().value<QDBusArgument>(), items);
    }
    layout.endArray();
    layout.endStructure();
}

} // namespace

bool MainWndTrayHost::IsToolWindow() const {
    return (static_cast<DWORD>(::GetWindowLong(main->GetHWND(), GWL_EXSTYLE)) & WS_EX_TOOLWINDOW) !=
           0;
}

// A call from the host, answered by the program while this thread runs its messages.
QDBusMessage MainWndTrayHost::Call(const QDBusMessage& call) {
    // The D-Bus timeout (5 s) is shorter than the pump's (6 s), so a silent peer ends as an error
    // reply with a message to print, not as a call still pending.
    QDBusPendingCall pending = m_host.asyncCall(call, 5000);
    EXPECT_TRUE(PumpUntil([&] { return pending.isFinished(); }, std::chrono::seconds(6)));
    const QDBusMessage answer = pending.reply();
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    return answer;
}

// Get wraps its value in a variant, which is taken off here. Structures and arrays of structures
// stay a QDBusArgument for the caller to read; an answer without arguments gives an invalid
// QVariant.
QVariant MainWndTrayHost::Property(const QString& service, const QString& path,
                                   const QString& interface, const QString& name) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
    get << interface << name;
    const QDBusMessage answer = Call(get);
    return answer.arguments().isEmpty()
               ? QVariant()
               : answer.arguments().first().value<QDBusVariant>().variant();
}

// The program's item as the watcher lists it: its bus name and object path.
bool MainWndTrayHost::FindItem() {
    QStringList items;
    const bool listed = PumpUntil(
        [&] {
            items = qdbus_cast<QStringList>(
                Property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"));
            return !items.isEmpty();
        },
        std::chrono::seconds(10));
    if (!listed) {
        return false;
    }
    const QString item = items.first();
    // ":1.42/org/item" gives the service ":1.42" and the path "/org/item": the first slash
    // separates the two, and later ones stay in the path.
    m_service = item.section('/', 0, 0);
    m_path = "/" + item.section('/', 1);
    return true;
}

QVariant MainWndTrayHost::ItemProperty(const QString& name) {
    return Property(m_service, m_path, "org.kde.StatusNotifierItem", name);
}

void MainWndTrayHost::CallItem(const char* method) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_service, m_path, "org.kde.StatusNotifierItem", method);
    // Activate and ContextMenu both take a screen position as two ints; the values only complete
    // the signature, as no check here depends on them.
    call << 10 << 10;
    Call(call);
}

// True while a pop-up menu of the main window shows the item `name`.
bool MainWndTrayHost::OpenMenuHas(const std::u16string& name) const {
    for (HWND child : CUiThread::Instance().ChildrenOf(main->GetHWND())) {
        // The cast gives null for a child window of another class, and the visibility test leaves
        // out a menu that still exists but is hidden.
        auto* menu = dynamic_cast<CMenuWnd*>(CUiThread::Instance().Find(child));
        if (menu != nullptr && ::IsWindowVisible(child) &&
            menu->GetPaintManager().FindControl(name) != nullptr) {
            return true;
        }
    }
    return false;
}

void MainWndTrayHost::IconTipAndLeftClick(const std::function<std::string()>& log) {
    LogIn();
    EXPECT_TRUE(::IsNotifyIconShown(main->GetHWND(), 0));
    ASSERT_TRUE(FindItem()) << "the icon never registered with the watcher\n" << log();

    // The tip: (icon name, pixmaps, title, text); the icon: pixmaps or a file the host reads.
    const QDBusArgument tip = ItemProperty("ToolTip").value<QDBusArgument>();
    QString iconName, title, text;
    tip.beginStructure();
    tip >> iconName;
    tip.beginArray();
    // The pixmaps are read only to bring the cursor to the title and text behind them.
    while (!tip.atEnd()) {
        tip.beginStructure();
        int width = 0, height = 0;
        QByteArray bytes;
        tip >> width >> height >> bytes;
        tip.endStructure();
    }
    tip.endArray();
    tip >> title >> text;
    tip.endStructure();
    EXPECT_TRUE(title == "ZEL2.0" || text == "ZEL2.0")
        << title.toStdString() << " / " << text.toStdString();
    const bool hasPixmap = ItemProperty("IconPixmap").value<QDBusArgument>().currentType() ==
                               QDBusArgument::ArrayType ||
                           !ItemProperty("IconName").toString().isEmpty();
    EXPECT_TRUE(hasPixmap) << "the item shows no icon";

    // Hidden to the tray by the minimise button, back on the host's left click (Activate).
    Click(u"minbtn");
    ASSERT_FALSE(::IsWindowVisible(main->GetHWND())) << "hidden, since a tray shows the icon";
    EXPECT_TRUE(IsToolWindow()) << "off the taskbar while in the tray";
    CallItem("Activate");
    EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(main->GetHWND()); }))
        << "Activate did not bring the window back";
    EXPECT_FALSE(IsToolWindow());
}

void MainWndTrayHost::MenuExitAndContextMenu(const std::function<std::string()>& log) {
    LogIn();
    ASSERT_TRUE(FindItem()) << log();
    const QString menuPath = ItemProperty("Menu").value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty()) << "the item offers no menu";

    QDBusMessage getLayout =
        QDBusMessage::createMethodCall(m_service, menuPath, "com.canonical.dbusmenu", "GetLayout");
    // Parent 0 is the root, depth -1 asks for all levels, and the empty list asks for all
    // properties. The answer holds a revision number and then the layout, hence index 1 below.
    getLayout << 0 << -1 << QStringList();
    const QDBusMessage layout = Call(getLayout);
    ASSERT_EQ(layout.arguments().size(), 2);
    std::vector<MenuItem> items;
    ReadLayout(layout.arguments().at(1).value<QDBusArgument>(), items);
    std::vector<std::string> labels;
    int exitId = -1;
    for (const MenuItem& item : items) {
        // The root and other entries without a label are left out, so the comparison below sees
        // only labelled ones.
        if (!item.label.isEmpty()) {
            labels.push_back(item.label.toStdString());
        }
        if (item.label == QString::fromUtf8("退出程序")) {
            exitId = item.id;
        }
    }
    EXPECT_EQ(labels, std::vector<std::string>{"退出程序"}) << "the skin's one item, and no other";
    ASSERT_GE(exitId, 0);

    // The host's click on the item: the same question as the skinned menu's item asks.
    const std::u16string question = AnswerModal(
        [&] {
            QDBusMessage event = QDBusMessage::createMethodCall(m_service, menuPath,
                                                                "com.canonical.dbusmenu", "Event");
            // The argument types must match the signature (isvu): the data goes in as a variant
            // and the timestamp as an unsigned 0.
            event << exitId << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
                  << 0u;
            Call(event);
            // The condition is never true, so this pumps for the full half second, leaving time
            // for a dialog that opens only after the event was answered.
            PumpUntil([] { return false; }, std::chrono::milliseconds(500));
        },
        u"EDLG", u"cancel");
    EXPECT_FALSE(question.empty());
    EXPECT_TRUE(::IsWindow(main->GetHWND())) << "cancelled: the program goes on";

    // A host that leaves the menu to the program asks with ContextMenu: the skinned menu, as
    // on a right click in an XEmbed tray.
    CallItem("ContextMenu");
    // The skinned menu is recognised by the name of its control, not by its label as in the D-Bus
    // layout above.
    EXPECT_TRUE(PumpUntil([&] { return OpenMenuHas(u"menu_exit"); }))
        << "ContextMenu opened no tray menu";
}

} // namespace zeltest
