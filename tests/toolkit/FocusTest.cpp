// The keyboard alone in a skinned window: Tab and Shift+Tab go round the enabled, visible
// controls in skin order (drawn ones and those with a Qt widget alike), Space and Enter press
// the focused button or option, the list and the slider take their own keys, and Enter answers
// a modal question with its default button.

#include "ToolkitFixture.h"
#include "ui/toolkit/controls/CComboUI.h"
#include "ui/toolkit/controls/COptionUI.h"
#include "ui/toolkit/controls/CSliderUI.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/WinApi.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

// The round in this skin is go, solo, account, list, volume: caption is a label, gone is hidden
// and off is disabled.
const char* const kFormSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,200" focuscolor="#FFFF0000"><VerticalLayout>
  <HorizontalLayout height="40">
    <Label name="caption" text="标题"/>
    <Button name="go" width="60" text="开始"/>
    <Button name="gone" width="60" visible="false"/>
    <Button name="off" width="60" enabled="false"/>
    <Option name="solo" width="60" text="锁定"/>
  </HorizontalLayout>
  <HorizontalLayout height="40">
    <Edit name="account" width="100"/>
    <Combo name="list" width="100">
      <ListLabelElement text="1920*1080"/>
      <ListLabelElement text="1280*720"/>
      <ListLabelElement text="640*360"/>
    </Combo>
    <Slider name="volume" width="100" min="0" max="100" value="30"/>
  </HorizontalLayout>
</VerticalLayout></Window>
)";

class FocusTest : public ToolkitTest {
protected:
    // The skin file has to exist before the window is created from it. The tests also need the
    // window active before they read the focus, since becoming active is what puts the focus in
    // the first box.
    void SetUp() override {
        ToolkitTest::SetUp();
        WriteSkin("form.xml", kFormSkin);
        ASSERT_NE(wnd.Create(nullptr, u"form", UI_WNDSTYLE_FRAME, 0, 0, 0, 400, 200), nullptr);
        wnd.GetWidget()->activateWindow();
        ASSERT_TRUE(PumpUntil([&] { return wnd.GetWidget()->isActiveWindow(); }));
    }

    // The key goes where Qt sends it: the focused widget, else the window.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Looked up again for each press, because the press before may have moved the Qt focus
        // between a control with its own widget and a drawn one.
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : wnd.GetWidget(), key, modifiers);
        Pump();
    }

    // Reads the paint manager's focus chain, not Qt's focus widget, so a drawn control is named
    // too. With nothing focused it gives "(none)".
    std::u16string Focused() {
        CControlUI* control = wnd.GetPaintManager().GetFocusChain().GetFocus();
        return control != nullptr ? control->GetName() : u"(none)";
    }

    CRecordingWnd wnd{u"form.xml"};
};

} // namespace

TEST_F(FocusTest, TabAndShiftTabGoRoundTheEnabledVisibleControlsInSkinOrder) {
    // An active window starts in its first box to type in (a login window's account).
    EXPECT_EQ(Focused(), u"account");
    // Starting from account, list and volume come next; then the round wraps to go, passes gone
    // and off, and returns by solo to account.
    const std::vector<std::u16string> order = {u"list", u"volume", u"go", u"solo", u"account"};
    for (const std::u16string& expected : order) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(Focused(), expected) << "Tab";
    }
    Press(Qt::Key_Backtab);
    EXPECT_EQ(Focused(), u"solo") << "Shift+Tab from a box to the drawn option before it";
    // Put directly on the first control, so that a single step back has to wrap round to volume.
    wnd.GetPaintManager().GetFocusChain().SetFocus(wnd.GetPaintManager().FindControl(u"go"));
    Press(Qt::Key_Backtab);
    EXPECT_EQ(Focused(), u"volume") << "Shift+Tab from the first goes round to the last";

    // A control that hides or is disabled drops out of the round.
    wnd.GetPaintManager().FindControl(u"solo")->SetEnabled(false);
    // With solo disabled and account hidden as well, one Tab from go has to pass gone, off, solo
    // and account to reach list.
    wnd.GetPaintManager().FindControl(u"account")->SetVisible(false);
    wnd.GetPaintManager().GetFocusChain().SetFocus(wnd.GetPaintManager().FindControl(u"go"));
    Press(Qt::Key_Tab);
    EXPECT_EQ(Focused(), u"list");
}

TEST_F(FocusTest, KeysActOnTheFocusedControlOfEachKind) {
    auto* option = wnd.GetPaintManager().FindControlAs<COptionUI>(u"solo");
    auto* list = wnd.GetPaintManager().FindControlAs<CComboUI>(u"list");
    auto* slider = wnd.GetPaintManager().FindControlAs<CSliderUI>(u"volume");
    ASSERT_TRUE(option && list && slider);
    list->SelectItem(0);
    // The rows share one window and run in order, so each expectation builds on what the rows
    // before left behind: the list goes 0, 1, 2, 0, 2 and the slider 30, 31, above 31, 100, 0.
    // Moving or adding a row changes the start of those after it.
    struct Case {
        const char16_t* control;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Called after the press, so it reads the state the key has just produced.
        std::function<bool()> happened;
        const char* what;
    } cases[] = {
        {u"go", Qt::Key_Space, Qt::NoModifier,
         [&] { return wnd.m_clicks == std::vector<std::u16string>{u"go"}; }, "Space clicks"},
        {u"go", Qt::Key_Return, Qt::NoModifier,
         [&] {
             // Clicks add up over the rows: the one from Space is still recorded when Enter adds
             // the second.
             return wnd.m_clicks == std::vector<std::u16string>{u"go", u"go"};
         },
         "Enter clicks"},
        {u"solo", Qt::Key_Space, Qt::NoModifier, [&] { return option->IsSelected(); },
         "Space checks an option"},
        {u"solo", Qt::Key_Return, Qt::NoModifier, [&] { return !option->IsSelected(); },
         "Enter unchecks it"},
        {u"list", Qt::Key_Down, Qt::NoModifier, [&] { return list->GetCurSel() == 1; },
         "Down chooses the next entry"},
        {u"list", Qt::Key_End, Qt::NoModifier, [&] { return list->GetCurSel() == 2; },
         "End the last"},
        {u"list", Qt::Key_Home, Qt::NoModifier, [&] { return list->GetCurSel() == 0; },
         "Home the first"},
        {u"list", Qt::Key_6, Qt::NoModifier, [&] { return list->GetCurSel() == 2; },
         "a first character finds its entry"},
        {u"volume", Qt::Key_Right, Qt::NoModifier, [&] { return slider->GetValue() == 31; },
         "Right moves the slider a step"},
        {u"volume", Qt::Key_PageUp, Qt::NoModifier, [&] { return slider->GetValue() > 31; },
         "Page Up a page"},
        {u"volume", Qt::Key_End, Qt::NoModifier, [&] { return slider->GetValue() == 100; },
         "End to its maximum"},
        {u"volume", Qt::Key_Home, Qt::NoModifier, [&] { return slider->GetValue() == 0; },
         "Home to its minimum"},
    };
    for (const Case& c : cases) {
        // If the focus is refused the test ends here, since the key could then act on some other
        // control and the row would prove nothing.
        ASSERT_TRUE(wnd.GetPaintManager().GetFocusChain().SetFocus(
            wnd.GetPaintManager().FindControl(c.control)));
        Press(c.key, c.modifiers);
        EXPECT_TRUE(c.happened()) << c.what;
    }
    // The list and the slider report what the keys did as a presenter's choice.
    const auto has = [&](const std::u16string& note) {
        // Looks through the whole record, so neither the order nor the number of the notes is
        // checked.
        return std::find(wnd.m_notifications.begin(), wnd.m_notifications.end(), note) !=
               wnd.m_notifications.end();
    };
    EXPECT_TRUE(has(u"itemselect:list"));
    EXPECT_TRUE(has(u"valuechanged:volume"));
}

TEST_F(FocusTest, APressWithThePointerTakesTheFocusMarkAway) {
    wnd.GetPaintManager().GetFocusChain().SetFocus(wnd.GetPaintManager().FindControl(u"go"));
    ASSERT_EQ(Focused(), u"go");
    // The caption is a label outside the focus round, so a click just inside its corner can take
    // the focus away without handing it to another control.
    const RECT caption = wnd.GetPaintManager().FindControl(u"caption")->GetPos();
    QTest::mouseClick(wnd.GetWidget(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(caption.left + 2, caption.top + 2));
    Pump();
    EXPECT_EQ(Focused(), u"(none)");
    Press(Qt::Key_Space);
    EXPECT_TRUE(wnd.m_clicks.empty()) << "Space without a focused control presses nothing";
}

TEST_F(FocusTest, TheListOpensByKeyEnterChoosesAndEscapeClosesOnlyTheList) {
    auto* list = wnd.GetPaintManager().FindControlAs<CComboUI>(u"list");
    list->SelectItem(0);
    ASSERT_TRUE(wnd.GetPaintManager().GetFocusChain().SetFocus(list));
    // The Qt widget behind the list, taken while it has the focus. Both rounds send their opening
    // key to it, although a popup has been open in between.
    auto* box = QApplication::focusWidget();
    ASSERT_NE(box, nullptr);
    // The open list is recognised as Qt's active popup, so the same check serves to wait until it
    // opens and until it is gone.
    const auto listShown = [] {
        QWidget* popup = QApplication::activePopupWidget();
        return popup != nullptr && popup->isVisible();
    };
    struct Case {
        Qt::Key open;
        Qt::KeyboardModifiers modifiers;
        Qt::Key last;
        // Round one starts at 0: Down moves to 1 and Enter takes it. Round two starts at 1: Down
        // moves on to 2, but Escape discards that, so the selection stays 1.
        int chosen;
    } cases[] = {{Qt::Key_Down, Qt::AltModifier, Qt::Key_Return, 1},
                 {Qt::Key_F4, Qt::NoModifier, Qt::Key_Escape, 1}};
    for (const Case& c : cases) {
        QTest::keyClick(box, c.open, c.modifiers);
        ASSERT_TRUE(PumpUntil(listShown)) << "the key did not open the list";
        QWidget* popup = QApplication::activePopupWidget();
        // Keys go to the focused widget inside the popup if it has one, else to the popup itself.
        QTest::keyClick(popup->focusWidget() != nullptr ? popup->focusWidget() : popup,
                        Qt::Key_Down);
        QTest::keyClick(popup->focusWidget() != nullptr ? popup->focusWidget() : popup, c.last);
        ASSERT_TRUE(PumpUntil([&] { return !listShown(); }));
        EXPECT_EQ(list->GetCurSel(), c.chosen);
        EXPECT_TRUE(::IsWindow(wnd)) << "Escape in the list leaves its window";
    }
}
