// A skinned window as a screen reader reads it through Qt's accessibility: the window named by
// its title, its controls with their roles, names, states and actions.

#include "ToolkitFixture.h"
#include "ui/toolkit/controls/CEditUI.h"
#include "ui/toolkit/controls/COptionUI.h"
#include "ui/toolkit/menu/CMenuWnd.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QWidget>

namespace {

// The controls differ in where their name comes from: text, tooltip or accessiblename. Two labels
// differ only in having text or not, and the options differ in having a group or not. The tests
// look children up by these names, so a name used for a lookup must stay unique among them.
const char* const kPanelSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="500,200"><VerticalLayout>
  <HorizontalLayout height="40">
    <Label name="decoration"/>
    <Label name="status" text="未直播"/>
    <Button name="go" width="60" text="开始直播"/>
    <Button name="closebtn" width="30" tooltip="关闭"/>
    <Button name="startPubBtn" width="30" accessiblename="开始"/>
    <Button name="off" width="30" text="停用" enabled="false"/>
    <Button name="gone" width="30" text="隐藏" visible="false"/>
  </HorizontalLayout>
  <HorizontalLayout height="40">
    <Option name="nsopen" group="ns" text="开" width="40" selected="true"/>
    <Option name="nsclose" group="ns" text="关" width="40"/>
    <Option name="lock" text="锁定" width="40"/>
    <Edit name="account" width="80"/>
    <Edit name="password" width="80" password="true"/>
    <Combo name="list" width="100">
      <ListLabelElement text="1920*1080"/>
      <ListLabelElement text="1280*720"/>
    </Combo>
    <Slider name="volume" width="100" min="0" max="100" value="30"/>
  </HorizontalLayout>
</VerticalLayout></Window>
)";

// Each test gets a freshly created window and Qt's accessible interface for it. The interfaces
// belong to Qt's cache, so no test deletes them.
class AccessibilityTest : public ToolkitTest {
protected:
    // The skin file is written before Create because the window is built from it, and the
    // interface is queried last because it needs the window's widget. A failed ASSERT here keeps
    // the test body from running.
    void SetUp() override {
        ToolkitTest::SetUp();
        WriteSkin("panel.xml", kPanelSkin);
        ASSERT_NE(wnd.Create(nullptr, u"Zelcast", UI_WNDSTYLE_FRAME, 0, 0, 0, 500, 200), nullptr);
        window = QAccessible::queryAccessibleInterface(wnd.GetWidget());
        ASSERT_NE(window, nullptr);
    }

    // The window's accessible child with this name.
    QAccessibleInterface* Child(const QString& name) const {
        // The first child whose name matches in full wins, so "开" does not find "开始". Hidden
        // controls are found too, and null is returned when nothing matches.
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface* child = window->child(i);
            if (child != nullptr && child->text(QAccessible::Name) == name) {
                return child;
            }
        }
        return nullptr;
    }

    // The child for a control that has a Qt widget of its own.
    QAccessibleInterface* WidgetChild(const char16_t* control) {
        // The control must exist in the skin, as its pointer is used unchecked. Null comes back
        // only for a control without a Qt widget.
        QWidget* widget = wnd.GetPaintManager().FindControl(control)->GetKeyWidget();
        return widget != nullptr ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    }

    CRecordingWnd wnd{u"panel.xml"};
    QAccessibleInterface* window = nullptr;
};

} // namespace

TEST_F(AccessibilityTest, TheWindowAndItsControlsHaveRolesNamesAndStates) {
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Zelcast"));

    // An option in a group reads as a radio button and one without a group as a check box. The
    // hidden button is still a child and is merely marked invisible, so it can be looked up like
    // the rest.
    struct Case {
        const char* name; // as the screen reader reads it
        QAccessible::Role role;
        bool disabled;
        bool invisible;
        bool checked;
    } cases[] = {
        {"未直播", QAccessible::StaticText, false, false, false},
        {"开始直播", QAccessible::Button, false, false, false}, // its text
        {"关闭", QAccessible::Button, false, false, false},     // its tooltip
        {"开始", QAccessible::Button, false, false, false},     // "accessiblename"
        {"停用", QAccessible::Button, true, false, false},
        {"隐藏", QAccessible::Button, false, true, false},
        {"开", QAccessible::RadioButton, false, false, true},
        {"关", QAccessible::RadioButton, false, false, false},
        {"锁定", QAccessible::CheckBox, false, false, false},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* child = Child(QString::fromUtf8(c.name));
        ASSERT_NE(child, nullptr) << c.name;
        EXPECT_EQ(child->role(), c.role) << c.name;
        EXPECT_EQ(child->state().disabled, c.disabled) << c.name;
        EXPECT_EQ(child->state().invisible, c.invisible) << c.name;
        EXPECT_EQ(child->state().checked, c.checked) << c.name;
        // The link is checked in both directions: the child names the window as its parent, and
        // the window can give the child's index.
        EXPECT_EQ(child->parent(), window) << c.name;
        EXPECT_GE(window->indexOfChild(child), 0) << c.name;
    }
    EXPECT_TRUE(Child(QStringLiteral("开始直播"))->state().focusable);
    EXPECT_FALSE(Child(QStringLiteral("未直播"))->state().focusable);

    // The controls with a widget of their own are the window's children too, as Qt reads them.
    QAccessibleInterface* password = WidgetChild(u"password");
    // These controls have no text in the skin to search by, so they are reached through their
    // control names.
    QAccessibleInterface* list = WidgetChild(u"list");
    QAccessibleInterface* slider = WidgetChild(u"volume");
    ASSERT_TRUE(password && list && slider);
    EXPECT_EQ(WidgetChild(u"account")->role(), QAccessible::EditableText);
    EXPECT_TRUE(password->state().passwordEdit);
    EXPECT_EQ(list->role(), QAccessible::ComboBox);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    ASSERT_NE(slider->valueInterface(), nullptr);
    EXPECT_EQ(slider->valueInterface()->currentValue().toInt(), 30);
    EXPECT_EQ(slider->valueInterface()->maximumValue().toInt(), 100);
    for (QAccessibleInterface* own : {password, list, slider}) {
        EXPECT_GE(window->indexOfChild(own), 0);
    }
    // Decoration (a label without text, the list's entries) is not read out.
    EXPECT_EQ(window->childCount(), 13);
    // The focus follows the keyboard.
    wnd.GetWidget()->activateWindow();
    // Activation arrives through the event loop, so the test waits for it before moving the focus.
    // The focus is then set in the toolkit's own chain and read back through Qt.
    ASSERT_TRUE(PumpUntil([&] { return wnd.GetWidget()->isActiveWindow(); }));
    wnd.GetPaintManager().GetFocusChain().SetFocus(wnd.GetPaintManager().FindControl(u"go"));
    EXPECT_TRUE(Child(QStringLiteral("开始直播"))->state().focused);
}

// An action only queues the click, and Pump delivers it. That is why the effects are checked after
// a Pump, and why a control can vanish between the two.
TEST_F(AccessibilityTest, ActionsPressAndToggleAsAClickDoes) {
    QAccessibleInterface* start = Child(QStringLiteral("开始"));
    QAccessibleInterface* lock = Child(QStringLiteral("锁定"));
    ASSERT_TRUE(start && lock);
    ASSERT_NE(start->actionInterface(), nullptr);
    EXPECT_EQ(start->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    start->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(wnd.m_clicks.empty()) << "the click waits for the screen reader's call to end";
    Pump();
    EXPECT_EQ(wnd.m_clicks, std::vector<std::u16string>{u"startPubBtn"});

    // The toggle goes through the same path as a click, so besides checking the option it adds a
    // second entry to m_clicks.
    lock->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    Pump();
    EXPECT_TRUE(lock->state().checked);
    EXPECT_EQ(Child(QStringLiteral("未直播"))->actionInterface(), nullptr)
        << "a label does nothing";

    // A control gone before its queued press: nothing happens, nothing breaks.
    auto* off = Child(QStringLiteral("关"));
    // This is the option "关", named nsclose, and not the disabled button named off. Its interface
    // is not touched again once the window is destroyed.
    off->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ::DestroyWindow(wnd);
    Pump();
    // The two clicks are those of startPubBtn and lock; a press delivered to the destroyed window
    // would have made a third.
    EXPECT_EQ(wnd.m_clicks.size(), 2u);
}

TEST_F(AccessibilityTest, AMenuIsAPopupOfItemsThatPressChooses) {
    WriteSkin("menu.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="140,0"><Menu>
  <MenuElement name="windowsWnd" text="共享屏幕"/>
  <MenuElement name="menu_exit" text="退出"/></Menu></Window>)");
    // Passing the window's paint manager ties the menu to it, so the chosen item is reported to
    // wnd, whose recorded messages are read below.
    CMenuWnd* menu =
        CMenuWnd::CreateMenu(nullptr, u"menu.xml", POINT{300, 300}, &wnd.GetPaintManager());
    ASSERT_NE(menu, nullptr);
    QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(menu->GetWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->role(), QAccessible::PopupMenu);
    // The items are direct children of the popup; the Menu element around them is not counted.
    ASSERT_EQ(popup->childCount(), 2);
    QAccessibleInterface* exit = popup->child(1);
    EXPECT_EQ(exit->role(), QAccessible::MenuItem);
    EXPECT_EQ(exit->text(QAccessible::Name), QStringLiteral("退出"));
    exit->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The choice is posted as a message and not handed over within doAction, so the loop has to
    // run until it arrives.
    ASSERT_TRUE(PumpUntil([&] { return !wnd.m_messages.empty(); }));
    ASSERT_EQ(wnd.m_messages[0].msg, UM_MENU_CLICK);
    // wParam carries a pointer to the record of the choice. Whoever receives the message owns it,
    // so it is freed below once its name has been read.
    auto* cmd = reinterpret_cast<MenuCmd*>(wnd.m_messages[0].wParam);
    EXPECT_EQ(std::u16string(cmd->szName), u"menu_exit");
    CPaintManagerUI::DeletePtr(cmd);
}
