// The main window's tray icon, hot key, pop-up menus and tally lights.
#include "account/VideoParam.h"
#include "platform/GlobalAtom.h"
#include "platform/IGlobalHotKey.h"
#include "tally/CTallyClient.h"
#include "ui/main/CMainWnd.h"
#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/controls/CLabelUI.h"
#include "ui/toolkit/menu/CMenuWnd.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/shell/MessageBox.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowStyles.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Payload of UM_TALLY_STATUS: allocated by OnTallyStatusText and released by ShowTallyStatus, or
// by the clean-up function handed to PostMessage.
struct TallyText {
    std::u16string text;
    DWORD argb;
};

constexpr UINT kTrayIconId = 0;
constexpr int kNormalIcon = 108;
constexpr int kPreviewIcon = 135;
constexpr int kProgrammeIcon = 137;
constexpr char16_t kTrayTip[] = u"ZEL2.0";
constexpr char16_t kTrayMenu[] = u"trayMenu.xml";
constexpr DWORD kTrayMenuAlignment = eMenuAlignment_Left | eMenuAlignment_Bottom;   // 0x12
constexpr DWORD kShareMenuAlignment = eMenuAlignment_Right | eMenuAlignment_Bottom; // 0x18

// Source and destination are both 10 by 10 (40 - 30 and 13 - 3), so the picture isn't scaled. The
// three lights differ only in the image, and a change of state never moves the light.
constexpr char16_t kGrayLight[] = u"file='images/灰色.png' source='0,0,10,10' dest='30,3,40,13'";
constexpr char16_t kGreenLight[] = u"file='images/绿灯.png' source='0,0,10,10' dest='30,3,40,13'";
constexpr char16_t kRedLight[] = u"file='images/红灯.png' source='0,0,10,10' dest='30,3,40,13'";
// Shown while the broker connection is down: a red light that went out meanwhile would
// otherwise stay red.
constexpr char16_t kLightsUnknown[] = u"指示灯连接已断开，灯光状态未知";

void SetLight(CControlUI* label, const char16_t* image) {
    if (label != nullptr) {
        label->SetBkImage(image);
    }
}

} // namespace

// Hot key.

void CMainWnd::RegisterHotKey() {
    // Windows numbers string atoms from 0xC000 up, while an application's hot key identifiers must
    // lie below that. Adding 0x4000 and cutting to 16 bits maps one range into the other: 0xC005
    // becomes 0x10005, then 0x0005. The identifier is set before the early return, so OnHotKey can
    // compare against it even when no key is grabbed.
    m_hotKeyId = static_cast<std::uint16_t>(GlobalAddAtom(u"HotKey1") + 0x4000);
    if (::GetNativeWindowId(GetHWND()) == 0) {
        return; // no display server (offscreen): nothing to grab the key on
    }
    m_hotKey = CreateGlobalHotKey();
    // The callback captures copies of the handle and identifier, not this object, and only posts
    // WM_HOTKEY; the work is done in OnHotKey when the message is handled.
    const HWND self = GetHWND();
    const WPARAM id = m_hotKeyId;
    if (!m_hotKey->Register(MOD_SHIFT, VK_F11,
                            [self, id] { ::PostMessage(self, WM_HOTKEY, id); })) {
        std::fprintf(stderr, "zelcast: the hot key Shift+F11 is held by another program; going "
                             "on without it\n");
        m_hotKey.reset();
    }
}

void CMainWnd::UnregisterHotKey() {
    m_hotKey.reset();
}

bool CMainWnd::OnHotKey(WPARAM id) {
    if (id != m_hotKeyId) {
        return false;
    }
    ToggleLocalRecord();
    return true;
}

void CMainWnd::ToggleLocalRecord() {
    VideoParam& room = TheVideoParam();
    room.SetShowLocalRecord(room.LoadShowLocalRecord(room.AccountFile()) == 0 ? 1 : 0);
}

// Tray icon.

NOTIFYICONDATAW CMainWnd::TrayIconRecord(int iconResource) const {
    NOTIFYICONDATAW record;
    record.hWnd = GetHWND();
    record.uID = kTrayIconId;
    record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    record.uCallbackMessage = UM_TRAY_NOTIFY;
    record.hIcon = ::LoadIcon(nullptr, iconResource);
    // The range includes the closing NUL, so the tip is terminated by the copy itself.
    std::copy(std::begin(kTrayTip), std::end(kTrayTip), record.szTip);
    return record;
}

bool CMainWnd::AddTrayIcon() {
    NOTIFYICONDATAW record = TrayIconRecord(kNormalIcon);
    const bool added = ::Shell_NotifyIconW(NIM_ADD, &record);
    // For a tray that shows the menu itself; others ask for it with a right click.
    ::SetNotifyIconMenu(GetHWND(), kTrayIconId, kTrayMenu);
    return added;
}

void CMainWnd::SetTrayIcon(int state) {
    NOTIFYICONDATAW record = TrayIconRecord(state == 0   ? kPreviewIcon
                                            : state == 1 ? kProgrammeIcon
                                                         : kNormalIcon);
    // Limits the change to the picture; the callback message and the tip keep the values given
    // when the icon was added.
    record.uFlags = NIF_ICON;
    ::Shell_NotifyIconW(NIM_MODIFY, &record);
}

void CMainWnd::RemoveTrayIcon() {
    // Removal goes by window and identifier, so it doesn't matter which picture the record names.
    NOTIFYICONDATAW record = TrayIconRecord(kNormalIcon);
    ::Shell_NotifyIconW(NIM_DELETE, &record);
}

// Reverses the style instead of setting it, so hiding and restoring have to alternate. With the
// style on, the window has no taskbar button.
void CMainWnd::FlipToolWindow() {
    const auto exStyle = static_cast<DWORD>(::GetWindowLong(GetHWND(), GWL_EXSTYLE));
    ::SetWindowLong(GetHWND(), GWL_EXSTYLE, static_cast<LONG>(exStyle ^ WS_EX_TOOLWINDOW));
}

void CMainWnd::HideToTray() {
    ShowWindow(false, false);
    AddTrayIcon();
    // Asks whether the icon is really shown instead of relying on the result of adding it.
    if (!::IsNotifyIconShown(GetHWND(), kTrayIconId)) {
        // Without a tray there would be no way back to a hidden window: it stays on the
        // taskbar, minimised.
        if (!m_noTraySaid) {
            std::fprintf(stderr, "zelcast: the desktop has no system tray; the main window is "
                                 "minimised instead of hidden\n");
            m_noTraySaid = true;
        }
        ::ShowWindow(GetHWND(), SW_MINIMIZE);
        return;
    }
    FlipToolWindow();
    ShowWindow(false, false);
}

void CMainWnd::OnTrayNotify(LPARAM mouseMessage) {
    if (mouseMessage == WM_LBUTTONDOWN) {
        FlipToolWindow();
        ShowWindow(true, true);
    } else if (mouseMessage == WM_RBUTTONDOWN) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        CMenuWnd::CreateMenu(nullptr, kTrayMenu, cursor, &m_PaintManager, &m_menuChecks,
                             kTrayMenuAlignment);
    }
}

// Menus.

void CMainWnd::ShowShareMenu() {
    if (m_shareDeskBtn == nullptr) {
        return;
    }
    const RECT button = m_shareDeskBtn->GetPos();
    // Anchors the menu near the button's top right corner: for a button with right 200 and top 400
    // the point is (195, 390). It is in client coordinates until the conversion below, and the
    // menu needs screen coordinates.
    POINT point{button.right - 5, button.top - 10};
    ::ClientToScreen(GetHWND(), &point);
    CMenuWnd::CreateMenu(nullptr, u"shareDeskMenu.xml", point, &m_PaintManager, &m_menuChecks,
                         kShareMenuAlignment);
}

// Takes over the posted command. The name is copied out first, because the command is freed before
// a dialog runs its modal loop.
void CMainWnd::OnMenuClick(WPARAM item) {
    auto* command = reinterpret_cast<MenuCmd*>(item);
    const std::u16string name = command != nullptr ? command->szName : u"";
    CPaintManagerUI::DeletePtr(command);
    if (name == u"windowsWnd") {
        OpenCapResSelectDlg();
    } else if (name == u"software") {
        OpenCapSoftDlg();
    } else if (name == u"menu_exit" && m_closeBtn != nullptr) {
        // Exit is passed on as a click on the close button, so both take the same path.
        m_PaintManager.SendNotify(m_closeBtn, u"click");
    }
}

// Tally lights.

void CMainWnd::StartTallyLights() {
    if (m_tally == nullptr) {
        m_tally = std::make_unique<CTallyClient>(*this);
    }
    // Runs even before the first start: it raises the generation while no client is running, so
    // everything the new client posts carries a fresh number.
    StopTallyLights();
    m_tally->StartTallyClient();
}

bool CMainWnd::HasTallyClient() const {
    return m_tally != nullptr && m_tally->HasClient();
}

// The client goes first and the counter rises after it. The other way round, a client still
// running could stamp a late message with the new number. With the counter going from 3 to 4, a
// message posted under 3 is dropped on arrival.
void CMainWnd::StopTallyLights() {
    if (m_tally != nullptr) {
        m_tally->DestroyTallyClient();
    }
    ++m_tallyGeneration; // what the stopped client posted is stale now
    ShowTallyLights("", "", "", "");
}

void CMainWnd::OnTallyStatusText(const std::u16string& text, uint32_t argb) {
    auto* copy = new TallyText{text, argb};
    ::PostMessage(m_self.load(), UM_TALLY_STATUS, m_tallyGeneration.load(),
                  reinterpret_cast<LPARAM>(copy), [copy] { delete copy; });
}

void CMainWnd::ShowTallyStatus(WPARAM generation, LPARAM data) {
    // Ownership is taken before the generation check, so a stale message is freed too.
    std::unique_ptr<TallyText> status(reinterpret_cast<TallyText*>(data));
    if (IsCurrentTally(generation)) {
        ShowStatus(status->text, status->argb);
    }
}

void CMainWnd::OnTallyLightStatus(const TallyLightStatus& status) {
    if (m_tallyLights.Put(status, m_tallyGeneration.load()) &&
        !::PostMessage(m_self.load(), UM_TALLY_LIGHTS, 0)) {
        m_tallyLights.Take(); // nobody will take it: the next status posts again
    }
}

void CMainWnd::ShowPostedTallyLights() {
    const std::optional<TallyLightMailbox::Letter> letter = m_tallyLights.Take();
    if (!letter || !IsCurrentTally(letter->tag)) {
        return;
    }
    const TallyLightStatus& status = letter->status;
    // The lights are known again: their "unknown" notice goes, unless another replaced it.
    if (m_pubMsgLabelDown != nullptr && m_pubMsgLabelDown->GetText() == kLightsUnknown) {
        ShowNotice(u"");
    }
    ShowTallyLights(status.PvwVideoStatus, status.PvwAudioStatus, status.PgmVideoStatus,
                    status.PgmAudioStatus);
}

void CMainWnd::OnTallyConnectionLost() {
    ::PostMessage(m_self.load(), UM_TALLY_LOST, m_tallyGeneration.load());
}

// Greys the lights, since their last state can no longer be relied on. The notice goes away when
// ShowPostedTallyLights next receives states, which finds it by comparing with the same constant.
void CMainWnd::ShowTallyLightsUnknown(WPARAM generation) {
    if (!IsCurrentTally(generation)) {
        return;
    }
    ShowTallyLights("", "", "", "");
    ShowNotice(kLightsUnknown);
}

// The result is a single value, so at most one label is coloured. Preview gives a green and a grey
// label and tray state 0 (icon 135); with neither light on, both are grey and state -1 selects the
// normal icon 108.
void CMainWnd::ShowTallyLights(const std::string& pvwVideo, const std::string& pvwAudio,
                               const std::string& pgmVideo, const std::string& pgmAudio) {
    const TallyLight light = EvaluateTallyLights({pvwVideo, pvwAudio, pgmVideo, pgmAudio});
    SetLight(m_pvwStatusLabel, light == TallyLight::Preview ? kGreenLight : kGrayLight);
    SetLight(m_pgmStateLabel, light == TallyLight::Programme ? kRedLight : kGrayLight);
    SetTrayIcon(light == TallyLight::Programme ? 1 : light == TallyLight::Preview ? 0 : -1);
}

// Shown directly instead of being posted like the other tally callbacks, because this one arrives
// on the user interface thread.
void CMainWnd::OnTallyCreateFailed(const std::u16string& text) {
    ::MessageBox(nullptr, text, u"");
}
