/*
 * Follows a notification from its source to the window's handler. The window's own map is tried
 * first and leaves the rest to the base map, where a click is recorded; a type that neither routes
 * has no effect. Notifications are raised straight from code, by activating a button and by mouse
 * messages, and they are handled before the raising call returns, so the tests read the records at
 * once without pumping.
 */
#include "ToolkitFixture.h"
#include "ui/toolkit/controls/CButtonUI.h"
#include "ui/toolkit/window/CNotifyPump.h"
#include "ui/toolkit/window/WindowMessages.h"

// A window whose map routes two types, one of them for one control only.
class CMapWnd : public CRecordingWnd {
public:
    CMapWnd() : CRecordingWnd(u"basic.xml") {}
    std::vector<std::string> m_handled;

    void OnSelect(TNotifyUI& msg) { m_handled.push_back("select:" + U8(msg.pSender->GetName())); }
    void OnVolume(TNotifyUI& msg) { m_handled.push_back("volume:" + U8(msg.pSender->GetName())); }

protected:
    const CNotifyMap* GetNotifyMap() const override {
        // Built on the first call and kept for the life of the program, so the pointer handed out
        // stays valid. The first argument is the map to fall back on; the name list on the second
        // entry limits it to that control.
        static const CNotifyMap map(
            &WindowImplBase::BaseNotifyMap,
            {NotifyEntry(u"selectchanged", &CMapWnd::OnSelect),
             NotifyEntry(u"valuechanged", &CMapWnd::OnVolume, u"slidervolume")});
        return &map;
    }
};

class NotifyTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        WriteSkin("basic.xml", kBasicSkin);
        ASSERT_NE(m_wnd.Create(nullptr, u"notify", UI_WNDSTYLE_FRAME, 0), nullptr);
    }
    CControlUI* Find(const char16_t* name) { return m_wnd.GetPaintManager().FindControl(name); }
    CMapWnd m_wnd;
};

TEST_F(NotifyTest, MapRoutesByTypeAndControlAndLeavesTheRestToTheBase) {
    struct Case {
        const char16_t* type;
        const char16_t* sender;
        std::vector<std::string> handled;
        std::vector<std::u16string> clicks;
    } cases[] = {
        {u"selectchanged", u"nsopen", {"select:nsopen"}, {}},
        {u"valuechanged", u"slidervolume", {"volume:slidervolume"}, {}},
        {u"valuechanged", u"solo", {}, {}},         // the entry names another control
        {u"click", u"closebtn", {}, {u"closebtn"}}, // the base map: OnClick
        {u"itemclick", u"list", {}, {}},            // nobody's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.type) + " from " + U8(c.sender));
        // The rows share one window, so what the row before recorded has to go first.
        m_wnd.m_handled.clear();
        m_wnd.m_clicks.clear();
        m_wnd.GetPaintManager().SendNotify(Find(c.sender), c.type);
        EXPECT_EQ(m_wnd.m_handled, c.handled);
        EXPECT_EQ(m_wnd.m_clicks, c.clicks);
    }
}

TEST_F(NotifyTest, ClickRaisedFromCodeArrivesBeforeSendNotifyReturns) {
    m_wnd.GetPaintManager().SendNotify(Find(u"closebtn"), u"click");
    EXPECT_EQ(m_wnd.m_clicks, std::vector<std::u16string>{u"closebtn"});
    EXPECT_TRUE(Find(u"closebtn")->Activate());
    // The first click is still in the record, so the one from Activate makes two.
    EXPECT_EQ(m_wnd.m_clicks.size(), 2u);
}

TEST_F(NotifyTest, PointerPressAndReleaseOnAButtonClicksItOnce) {
    const RECT r = Find(u"closebtn")->GetPos();
    // The button's centre, with x and y packed into one value as mouse messages carry them.
    const LPARAM inside = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    m_wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, inside);
    EXPECT_TRUE(m_wnd.m_clicks.empty()) << "a click happens on release";
    m_wnd.SendMessage(WM_LBUTTONUP, 0, inside);
    EXPECT_EQ(m_wnd.m_clicks, std::vector<std::u16string>{u"closebtn"});

    // Released away from the button: no click.
    m_wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, inside);
    m_wnd.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 150));
    // Still just the click from the first press and release.
    EXPECT_EQ(m_wnd.m_clicks.size(), 1u);

    // A disabled button takes no click.
    Find(u"closebtn")->SetEnabled(false);
    // The same press and release clicked the button above, so only the disabling can make the
    // difference.
    m_wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, inside);
    m_wnd.SendMessage(WM_LBUTTONUP, 0, inside);
    EXPECT_EQ(m_wnd.m_clicks.size(), 1u);
}
