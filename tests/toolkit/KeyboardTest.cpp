// Keys a presenter uses in the toolkit's windows: Escape answers a modal dialog as its own way
// out does ("cancel", else "closebtn", else a plain close with IDCANCEL) and does nothing to a
// window without a modal loop; Enter answers a dialog with its default button.

#include "ToolkitFixture.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <QTest>
#include <QTimer>

namespace {

struct EscapeCase {
    const char* name;
    const char* buttons;     // the skin's buttons
    const char16_t* clicked; // what Escape clicks; null: none
};

std::string SkinWith(const std::string& buttons) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100"><HorizontalLayout>)" +
           buttons + "</HorizontalLayout></Window>";
}

class EscapeTest : public ToolkitTest, public ::testing::WithParamInterface<EscapeCase> {};

} // namespace

TEST_P(EscapeTest, EscapeInAModalLoopTakesTheDialogsWayOut) {
    WriteSkin("dlg.xml", SkinWith(GetParam().buttons));
    CRecordingWnd owner(u"dlg.xml");
    ASSERT_NE(owner.Create(nullptr, u"owner", UI_WNDSTYLE_FRAME, 0), nullptr);
    CRecordingWnd dlg(u"dlg.xml");
    ASSERT_NE(dlg.Create(owner, u"EDLG", UI_WNDSTYLE_DIALOG, 0), nullptr);
    // The dialog's own handling of the click closes it, as the exit question does.
    dlg.m_onNotify = [&](TNotifyUI& msg) {
        if (msg.sType == u"click") {
            dlg.Close(7);
        }
    };
    QTest::keyClick(owner.GetWidget(), Qt::Key_Escape);
    Pump();
    EXPECT_TRUE(::IsWindow(dlg.GetHWND())) << "Escape outside a modal loop does nothing";
    EXPECT_TRUE(::IsWindow(owner.GetHWND()));

    QTimer::singleShot(0, [&] { QTest::keyClick(dlg.GetWidget(), Qt::Key_Escape); });
    const UINT code = dlg.ShowModal();
    if (GetParam().clicked != nullptr) {
        ASSERT_EQ(dlg.m_clicks.size(), 1u);
        EXPECT_EQ(dlg.m_clicks.front(), GetParam().clicked);
        EXPECT_EQ(code, 7u);
    } else {
        EXPECT_TRUE(dlg.m_clicks.empty());
        EXPECT_EQ(code, IDCANCEL);
    }
    EXPECT_FALSE(::IsWindow(dlg.GetHWND()));
}

// Enter answers a question with its default button: "ok", else "comfirm"; a dialog without a
// modal loop (the settings) too.
TEST_F(ToolkitTest, EnterInAModalLoopClicksTheDefaultButton) {
    struct Case {
        const char* buttons;
        const char16_t* clicked;
    } cases[] = {
        {R"(<Button name="cancel" width="30"/><Button name="ok" width="30"/>)", u"ok"},
        {R"(<Button name="closebtn" width="30"/><Button name="comfirm" width="30"/>)", u"comfirm"},
        {R"(<Button name="ok" visible="false"/><Button name="comfirm"/>)", u"comfirm"},
    };
    for (const Case& c : cases) {
        WriteSkin("dlg.xml", SkinWith(c.buttons));
        CRecordingWnd dlg(u"dlg.xml");
        ASSERT_NE(dlg.Create(nullptr, u"EDLG", UI_WNDSTYLE_DIALOG, 0), nullptr);
        dlg.m_onNotify = [&](TNotifyUI& msg) {
            if (msg.sType == u"click") {
                dlg.Close(IDOK);
            }
        };
        QTimer::singleShot(0, [&] { QTest::keyClick(dlg.GetWidget(), Qt::Key_Return); });
        EXPECT_EQ(dlg.ShowModal(), IDOK);
        EXPECT_EQ(dlg.m_clicks, std::vector<std::u16string>{c.clicked});

        CRecordingWnd modeless(u"dlg.xml");
        ASSERT_NE(modeless.Create(nullptr, u"settings", UI_WNDSTYLE_DIALOG, 0), nullptr);
        QTest::keyClick(modeless.GetWidget(), Qt::Key_Return);
        EXPECT_EQ(modeless.m_clicks, std::vector<std::u16string>{c.clicked});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, EscapeTest,
    ::testing::Values(
        EscapeCase{"CancelBeforeClose",
                   R"(<Button name="closebtn" width="30"/><Button name="cancel" width="30"/>)",
                   u"cancel"},
        EscapeCase{"CloseButtonWithoutCancel", R"(<Button name="closebtn" width="30"/>)",
                   u"closebtn"},
        EscapeCase{"HiddenCancelIsPassedOver",
                   R"(<Button name="cancel" visible="false"/><Button name="closebtn"/>)",
                   u"closebtn"},
        EscapeCase{"NoWayOutClosesWithCancel", R"(<Button name="comfirm" width="30"/>)", nullptr}),
    [](const auto& param) { return std::string(param.param.name); });
