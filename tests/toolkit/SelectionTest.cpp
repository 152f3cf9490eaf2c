/*
 * Exercises selection in options, a combo list and a tab layout, from code as well as by click.
 * The fixture creates one window on the basic skin, and the option and list tests compare what it
 * recorded, in order, as "type:sender" strings. Take() hands over that record and empties it, so a
 * check covers just what happened since the last one. Where nesting or message parameters matter,
 * a callback on the window looks at them while the notification is being delivered.
 */
#include "ToolkitFixture.h"
#include "ui/toolkit/controls/CComboUI.h"
#include "ui/toolkit/controls/CListLabelElementUI.h"
#include "ui/toolkit/controls/COptionUI.h"
#include "ui/toolkit/controls/CTabLayoutUI.h"

#include <QComboBox>

class SelectionTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        WriteSkin("basic.xml", kBasicSkin);
        ASSERT_NE(m_wnd.Create(nullptr, u"select", UI_WNDSTYLE_FRAME, 0), nullptr);
        // Whatever creating the window sent is dropped, so a test starts from an empty record.
        m_wnd.m_notifications.clear();
    }
    template <class T> T* Find(const char16_t* name) {
        return m_wnd.GetPaintManager().FindControlAs<T>(name);
    }
    std::vector<std::u16string> Take() {
        std::vector<std::u16string> seen;
        // The swap leaves the member empty, which is what separates one check from the next.
        seen.swap(m_wnd.m_notifications);
        return seen;
    }
    // Constructed with the fixture, before SetUp writes the skin, so the file has to exist only by
    // the time of Create.
    CRecordingWnd m_wnd{u"basic.xml"};
};

TEST_F(SelectionTest, OptionFromCodeNotifiesOnceAndOnlyOnAChange) {
    auto* nsopen = Find<COptionUI>(u"nsopen");
    auto* nsclose = Find<COptionUI>(u"nsclose");
    auto* solo = Find<COptionUI>(u"solo");
    ASSERT_TRUE(nsopen && nsclose && solo);
    ASSERT_TRUE(nsclose->IsSelected()) << "the skin's initial state";

    nsopen->Selected(true);
    // The group member it deselects reports first, then the option itself, all before return.
    EXPECT_EQ(Take(),
              (std::vector<std::u16string>{u"selectchanged:nsclose", u"selectchanged:nsopen"}));
    EXPECT_FALSE(nsclose->IsSelected());

    nsopen->Selected(true); // already selected
    solo->Selected(false);  // already deselected
    EXPECT_TRUE(Take().empty());

    // solo names no group, so no other option reports: one entry for switching on, one for
    // switching off.
    solo->Selected(true);
    solo->Selected(false);
    EXPECT_EQ(Take(), (std::vector<std::u16string>{u"selectchanged:solo", u"selectchanged:solo"}));
}

TEST_F(SelectionTest, ClickSelectsInAGroupAndTogglesWithoutOne) {
    auto* nsopen = Find<COptionUI>(u"nsopen");
    auto* solo = Find<COptionUI>(u"solo");
    nsopen->Activate();
    nsopen->Activate(); // a selected group member stays selected
    EXPECT_TRUE(nsopen->IsSelected());
    solo->Activate();
    EXPECT_TRUE(solo->IsSelected());
    solo->Activate();
    EXPECT_FALSE(solo->IsSelected());
    // The second click on nsopen leaves its click entry alone, with no selectchanged, while both
    // clicks on solo flip it and give a pair each.
    EXPECT_EQ(Take(), (std::vector<std::u16string>{u"click:nsopen", u"selectchanged:nsclose",
                                                   u"selectchanged:nsopen", u"click:nsopen",
                                                   u"click:solo", u"selectchanged:solo",
                                                   u"click:solo", u"selectchanged:solo"}));
}

TEST_F(SelectionTest, DeselectingInsideAHandlerRunsTheOtherHandlerNested) {
    auto* nsopen = Find<COptionUI>(u"nsopen");
    auto* solo = Find<COptionUI>(u"solo");
    // Done before the callback is attached, so this first change stays out of the order.
    solo->Selected(true);
    std::vector<std::string> order;
    m_wnd.m_onNotify = [&](TNotifyUI& msg) {
        const std::string name = U8(msg.pSender->GetName());
        order.push_back("enter " + name);
        if (name == "nsopen" && solo->IsSelected()) {
            solo->Selected(false);
        }
        order.push_back("leave " + name);
    };
    nsopen->Selected(true);
    // solo's enter and leave fall between those of nsopen: a notification is a direct call made
    // inside Selected, not something queued for later.
    EXPECT_EQ(order, (std::vector<std::string>{"enter nsclose", "leave nsclose", "enter nsopen",
                                               "enter solo", "leave solo", "leave nsopen"}));
}

TEST_F(SelectionTest, ListSelectionFromCodeNotifiesOnceWithNewAndOldIndex) {
    auto* list = Find<CComboUI>(u"list");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetCurSel(), -1);

    std::vector<std::pair<WPARAM, LPARAM>> params;
    m_wnd.m_onNotify = [&](TNotifyUI& msg) {
        if (msg.sType == u"itemselect") {
            // wParam carries the new index and lParam the one before it, -1 when nothing was
            // selected.
            params.emplace_back(msg.wParam, msg.lParam);
        }
    };
    EXPECT_TRUE(list->SelectItem(1));
    EXPECT_EQ(Take(), std::vector<std::u16string>{u"itemselect:list"});
    EXPECT_EQ(list->GetText(), u"二");
    EXPECT_TRUE(list->SelectItem(1)); // the same entry: nothing
    // With two entries, 2 is one past the end. -1 is refused as well, so it cannot be used to
    // clear the selection.
    EXPECT_FALSE(list->SelectItem(2));
    EXPECT_FALSE(list->SelectItem(-1));
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(list->SelectItem(0));
    // First 1 chosen from none, then 0 chosen from 1; the repeated and refused calls in between
    // add no pair.
    EXPECT_EQ(params, (std::vector<std::pair<WPARAM, LPARAM>>{{1, -1}, {0, 1}}));

    // Discards the entry for index 0, so the last check also shows that RemoveAll and Add send
    // nothing themselves.
    Take();
    list->RemoveAll();
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_EQ(list->GetText(), u"");
    auto* entry = new CListLabelElementUI;
    entry->SetText(u"三");
    list->Add(entry);
    // Index 0 was current before RemoveAll too. Had the old index been kept, this call would count
    // as no change and stay silent.
    EXPECT_TRUE(list->SelectItem(0)) << "index 0 is a change after RemoveAll";
    EXPECT_EQ(Take(), std::vector<std::u16string>{u"itemselect:list"});
}

TEST_F(SelectionTest, ChoosingAnEntryInTheListClicksItThenSelects) {
    auto* list = Find<CComboUI>(u"list");
    auto* box = m_wnd.GetWidget()->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 2);
    emit box->activated(1); // what the drop-down reports when the presenter picks an entry
    EXPECT_EQ(Take(), (std::vector<std::u16string>{u"itemclick:second", u"itemselect:list"}));
    // Qt emits activated even when the current entry is picked again, so the entry is clicked once
    // more but no itemselect follows.
    emit box->activated(1);
    EXPECT_EQ(Take(), std::vector<std::u16string>{u"itemclick:second"});
    EXPECT_EQ(list->GetCurSel(), 1);
}

TEST_F(SelectionTest, TabLayoutShowsOnlyTheSelectedPage) {
    WriteSkin("tabs.xml", R"(<Window size="200,100"><TabLayout name="tab_switch">
        <Label name="p0"/><Label name="p1"/><Label name="p2"/></TabLayout></Window>)");
    CRecordingWnd wnd(u"tabs.xml");
    ASSERT_NE(wnd.Create(nullptr, u"tabs", UI_WNDSTYLE_FRAME, 0), nullptr);
    CPaintManagerUI& pm = wnd.GetPaintManager();
    auto* tab = pm.FindControlAs<CTabLayoutUI>(u"tab_switch");
    ASSERT_NE(tab, nullptr);
    auto visible = [&] {
        return std::vector<bool>{pm.FindControl(u"p0")->IsVisible(),
                                 pm.FindControl(u"p1")->IsVisible(),
                                 pm.FindControl(u"p2")->IsVisible()};
    };
    // The first page shows without a call to SelectItem.
    EXPECT_EQ(visible(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(tab->SelectItem(2));
    EXPECT_EQ(visible(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(tab->GetCurSel(), 2);
    // Three pages end at index 2; a refused index leaves the current page as it was.
    EXPECT_FALSE(tab->SelectItem(3));
    EXPECT_EQ(tab->GetCurSel(), 2);
    // Hiding the layout makes its pages report invisible but keeps the selection, so showing it
    // again brings back page 2 alone and not all three.
    tab->SetVisible(false);
    EXPECT_EQ(visible(), (std::vector<bool>{false, false, false}));
    tab->SetVisible(true);
    EXPECT_EQ(visible(), (std::vector<bool>{false, false, true}));
}
