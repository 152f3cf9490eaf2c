#include "ui/settings/CSettingDlg.h"

#include "account/VideoParam.h"
#include "config/NumberText.h"
#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "publish/CScreenCaptureProxy.h"
#include "ui/dialogs/CCaptureDlg.h"
#include "ui/settings/CTipLabelUI.h"
#include "ui/settings/RecordingPath.h"
#include "ui/toolkit/controls/CComboUI.h"
#include "ui/toolkit/controls/CEditUI.h"
#include "ui/toolkit/controls/CListLabelElementUI.h"
#include "ui/toolkit/controls/COptionUI.h"
#include "ui/toolkit/controls/CTabLayoutUI.h"
#include "ui/toolkit/shell/FileDialogs.h"
#include "ui/toolkit/shell/MessageBox.h"
#include "ui/toolkit/window/WinApi.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The tip popup's top-left corner, from the information button's top-right corner.
constexpr int kTipOffsetLeft = 110;
constexpr int kTipOffsetDown = 15;

constexpr const char16_t* kWarning = u"警告";

// The numbers in this text repeat kMaxManualWidth and kMaxManualHeight, so they have to change
// together with those constants.
const char16_t* const kManTip = u"宽高最大为1920*1080";
// The line breaks are set by hand because the popup keeps its skin's size however long the text
// is.
const char16_t* const kLockTip = u"是指共享窗口分辨率以输出分辨率\n设置为准不可更改，可保证视频\n"
                                 u"1:1原画输出，保证视频清晰度。\n例如输出分辨率设置640*480，\n"
                                 u"则共享窗口大小默认为640*480\n不可调整";
const char16_t* const kRatioTip =
    u"是指共享窗口分辨率以输出分辨率\n设置的比例为准进行缩小或放大，\n"
    u"保证视频无黑边,例如输出分辨率\n设置640 * 480，则共享窗口大小\n"
    u"默认为640 * 480，\n可以4:3的比例进行缩小或放大";

// "1280*720": the width before the first "*" and the height after it, like atoi.
std::pair<int, int> SplitAtFirstStar(const std::string& entry) {
    // With no star, find gives npos and star + 1 wraps to 0, so both halves would be the whole
    // entry: "60" would give 60 and 60. FillResolutionList therefore skips entries without a star
    // before calling this.
    const std::size_t star = entry.find('*');
    return {AtoiLike(entry.substr(0, star)), AtoiLike(entry.substr(star + 1))};
}

// "1280**720": the parts between runs of "*", empty parts dropped.
std::vector<std::string> SplitAtStars(const std::string& text) {
    // For "1280**720" the first star is at 4, which yields "1280" and moves start to 5. The star
    // at 5 leaves an empty part, which is dropped, and start 6 then yields "720".
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t star = text.find('*', start);
        const std::size_t end = star == std::string::npos ? text.size() : star;
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    // The result may hold fewer than two parts, or none for empty text, so the caller checks the
    // size before taking a width or a height.
    return parts;
}

void ShowWarning(const std::u16string& text) {
    ::MessageBox(nullptr, text, kWarning, MB_OK);
}

} // namespace

CSettingDlg::CSettingDlg(std::shared_ptr<CScreenCaptureProxy> proxy, CCaptureDlg* captureDlg)
    : m_proxy(std::move(proxy)), m_captureDlg(captureDlg) {
    // Loading happens in the constructor, before InitWindow reads the shared VideoParam to fill
    // the recording page.
    VideoParam& room = TheVideoParam();
    room.LoadRecordSettings(room.AccountFile());
}

CSettingDlg::~CSettingDlg() {
    // Saving is tied to the object and not to its window: the close buttons just post WM_CLOSE,
    // and the settings are written when the owner deletes the dialog.
    TheVideoParam().SaveRecordSettings();
}

const CNotifyMap* CSettingDlg::NotifyMap() {
    // Built on the first call and shared by all dialogs of this class. It is chained to the base
    // map and needs no click entry, because OnClick is a virtual override.
    static const CNotifyMap map(&WindowImplBase::BaseNotifyMap,
                                {NotifyEntry(u"selectchanged", &CSettingDlg::OnSelectChanged),
                                 NotifyEntry(u"textchanged", &CSettingDlg::OnTextChanged),
                                 NotifyEntry(u"itemselect", &CSettingDlg::OnItemSelect),
                                 NotifyEntry(u"killfocus", &CSettingDlg::OnKillFocus)});
    return &map;
}

const CNotifyMap* CSettingDlg::GetNotifyMap() const {
    return NotifyMap();
}

void CSettingDlg::InitWindow() {
    const HWND hWnd = GetHWND();
    ::SetWindowLong(
        hWnd, GWL_STYLE,
        static_cast<LONG>(static_cast<DWORD>(::GetWindowLong(hWnd, GWL_STYLE)) & ~WS_THICKFRAME));
    FindControls();
    const bool typed = m_proxy != nullptr && m_proxy->IsTypedOutputSize();
    const SIZE inEffect = m_proxy != nullptr ? m_proxy->RequestedOutputSize() : SIZE{};
    // Each selection below runs its handler, so the stored choices reach the proxy and the
    // capture frame.
    FillResolutionList();
    if (typed) {
        ShowTypedOutputSize(inEffect);
    }
    FillMicrophoneList();
    const UserSettings& settings = TheUserSettings();
    if (settings.m_lockMode == 1 && m_lockResolution != nullptr) {
        m_lockResolution->Selected(true);
    } else if (settings.m_lockMode == 2 && m_ratioResolution != nullptr) {
        m_ratioResolution->Selected(true);
    }
    if (m_recoderTab != nullptr) {
        m_recoderTab->SetVisible(TheVideoParam().ShowLocalRecord != 0);
    }
    if (m_recoderOption != nullptr) {
        m_recoderOption->Selected(settings.bRecording);
    }
    const std::u16string folder = AnsiToUnicode(TheVideoParam().LocalRecordFileName);
    if (m_recoderPathEdit != nullptr) {
        m_recoderPathEdit->SetText(folder);
    }
    TheUserSettings().RECORDPATH = UnicodeToAnsi(folder);
}

void CSettingDlg::FindControls() {
    CPaintManagerUI& pm = m_PaintManager;
    m_closeBtn = pm.FindControl(u"closebtn");
    m_confirmBtn = pm.FindControl(u"comfirm");
    m_manTip = pm.FindControl(u"manTip");
    m_lockTip = pm.FindControl(u"lockTip");
    m_ratioTip = pm.FindControl(u"ratioTip");
    m_manualReason = pm.FindControl(u"manualReason");
    m_sysSetting = pm.FindControlAs<COptionUI>(u"sysetting");
    m_manSetting = pm.FindControlAs<COptionUI>(u"mansetting");
    m_resolutionList = pm.FindControlAs<CComboUI>(u"resolutionList");
    m_resolutionContainer = pm.FindControl(u"resolutionContainer");
    m_widthEdit = pm.FindControlAs<CEditUI>(u"widthEdit");
    m_heightEdit = pm.FindControlAs<CEditUI>(u"heightEdit");
    m_lockResolution = pm.FindControlAs<COptionUI>(u"lockResolution");
    m_ratioResolution = pm.FindControlAs<COptionUI>(u"ratioResolution");
    m_audioDevList = pm.FindControlAs<CComboUI>(u"audiodevList");
    m_recoderOption = pm.FindControlAs<COptionUI>(u"recoderOption");
    m_recoderPathEdit = pm.FindControlAs<CEditUI>(u"recoderPathEdit");
    m_recoderPathBtn = pm.FindControl(u"recoderPathBtn");
    m_tabSwitch = pm.FindControlAs<CTabLayoutUI>(u"tab_switch");
    m_recoderTab = pm.FindControl(u"recoder_tab");
}

void CSettingDlg::FillResolutionList() {
    if (m_resolutionList == nullptr) {
        return;
    }
    m_resolutionList->RemoveAll();
    const VideoParam& room = TheVideoParam();
    const UserSettings& settings = TheUserSettings();
    // One factor is widened before the multiplication, so two large sides cannot overflow an int.
    // A maximum of 1280 by 720 gives a limit of 921600 pixels, and an entry of exactly that size
    // is still listed.
    const std::int64_t limit = static_cast<std::int64_t>(room.MaxVDWidth) * room.MaxVDHeight;
    int toSelect = -1;
    for (const std::string& entry : settings.OutputResolutionList) {
        if (entry.find('*') == std::string::npos) {
            continue;
        }
        const auto [width, height] = SplitAtFirstStar(entry);
        // The list is in ascending order of pixels: the first entry over the limit ends it.
        if (static_cast<std::int64_t>(width) * height > limit) {
            break;
        }
        auto* item = new CListLabelElementUI;
        item->SetText(AnsiToUnicode(entry));
        m_resolutionList->Add(item);
        if (entry == settings.OUTRESOLUTION) {
            // This is the position in the combo and not in OutputResolutionList, since skipped
            // entries get no item. If the stored text occurs twice, the later item wins.
            toSelect = m_resolutionList->GetCount() - 1;
        }
    }
    // A stored resolution that is no longer listed falls back to the first item, and OnItemSelect
    // then stores that one. With a limit of 1280*720, a stored "1920*1080" is replaced this way.
    m_resolutionList->SelectItem(toSelect >= 0 ? toSelect : 0);
}

// A size typed before is what is in effect: the dialog shows it, and its confirm keeps it.
void CSettingDlg::ShowTypedOutputSize(SIZE size) {
    m_manualWidth = size.cx;
    m_manualHeight = size.cy;
    if (m_widthEdit != nullptr && m_heightEdit != nullptr) {
        m_widthEdit->SetText(AnsiToUnicode(std::to_string(size.cx)));
        m_heightEdit->SetText(AnsiToUnicode(std::to_string(size.cy)));
    }
    if (m_manSetting != nullptr) {
        m_manSetting->Selected(true);
    }
    ApplyManualSize();
}

void CSettingDlg::FillMicrophoneList() {
    if (m_audioDevList == nullptr || m_proxy == nullptr) {
        return;
    }
    m_audioDevList->RemoveAll();
    const std::vector<std::u16string>& names = m_proxy->MicrophoneNames();
    for (const std::u16string& name : names) {
        auto* item = new CListLabelElementUI;
        item->SetText(name);
        m_audioDevList->Add(item);
    }
    // The index is not stored, and devices come and go between runs: the stored name finds
    // the microphone chosen last time; the index counts only when the name is not listed.
    UserSettings& settings = TheUserSettings();
    const std::u16string stored = AnsiToUnicode(settings.MIC);
    // The search stops at the first match, so of two microphones with the same name the earlier
    // one is chosen.
    const auto named = std::find(names.begin(), names.end(), stored);
    if (!stored.empty() && named != names.end()) {
        settings.MicIndex = static_cast<int>(named - names.begin());
    }
    // The selection handler writes the name and the index back together, so after a fallback to
    // the index the stored name becomes that of the microphone at that position.
    m_audioDevList->SelectItem(settings.MicIndex);
}

void CSettingDlg::Notify(TNotifyUI& msg) {
    if (msg.sType == u"selectchanged" && msg.pSender != nullptr) {
        // The numbers are the page positions in the tab layout, so this table has to follow the
        // order of the pages in the skin. Names are compared in lower case.
        static const std::pair<const char16_t*, int> kTabs[] = {
            {u"video_tab", 0}, {u"audio_tab", 1}, {u"recoder_tab", 2}, {u"set_tab", 3}};
        const std::u16string name = LowerAscii(msg.pSender->GetName());
        for (const auto& [tab, page] : kTabs) {
            if (name == tab) {
                if (m_tabSwitch != nullptr) {
                    m_tabSwitch->SelectItem(page);
                }
                // Without this return the tab's notification would go on to OnSelectChanged, match
                // none of its controls and end in ApplyFreeMode, so that merely turning a page
                // would drop the lock or ratio mode.
                return; // a page change is no setting
            }
        }
    }
    WindowImplBase::Notify(msg);
}

void CSettingDlg::OnClick(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    if (sender == nullptr) {
        WindowImplBase::OnClick(msg);
        return;
    }
    if (sender == m_closeBtn || sender == m_confirmBtn) {
        // The close is posted, so the window goes away after this click has been dealt with and
        // not in the middle of it. The base handler is skipped for these two buttons.
        PostMessage(WM_CLOSE);
        return;
    }
    if (sender == m_manTip) {
        ShowTip(sender, kManTip);
    } else if (sender == m_lockTip) {
        ShowTip(sender, kLockTip);
    } else if (sender == m_ratioTip) {
        ShowTip(sender, kRatioTip);
    } else if (sender == m_recoderPathBtn) {
        // The folder may not change while a recording runs; the user has to switch recording off
        // first.
        if (TheUserSettings().bRecording) {
            ShowWarning(u"请关闭录制功能后，再选择录制目录");
        } else {
            PickRecordFolder();
        }
    }
    WindowImplBase::OnClick(msg);
}

void CSettingDlg::ShowTip(CControlUI* button, const std::u16string& text) {
    const RECT& rect = button->GetPos();
    // The button's rectangle is in client coordinates and the popup needs screen coordinates. A
    // button with its right edge at 400 and its top at 60 gives the client point (290, 75), which
    // is then converted.
    POINT anchor{rect.right - kTipOffsetLeft, rect.top + kTipOffsetDown};
    ::ClientToScreen(GetHWND(), &anchor);
    auto* tip = new CTipLabelUI; // deletes itself when its window is gone
    tip->Create(GetHWND(), u"tipMenu", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
    // The text is set after Create because CTipLabelUI::SetText does nothing until its InitWindow
    // has found the text control.
    tip->SetText(text);
    tip->ShowAt(anchor.x, anchor.y);
}

void CSettingDlg::PickRecordFolder() {
    BROWSEINFOW info;
    info.hwndOwner = GetHWND();
    info.lpszTitle = u"请选择文件夹";
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    std::u16string folder;
    // Cancelling leaves the edit and both stored paths as they were.
    if (!::SHBrowseForFolderW(&info, &folder)) {
        return;
    }
    if (m_recoderPathEdit != nullptr) {
        m_recoderPathEdit->SetText(folder);
    }
    const std::string narrow = UnicodeToAnsi(folder);
    // Both copies change together: StartRecording reads RECORDPATH, while LocalRecordFileName
    // fills the path edit when the dialog is next built.
    TheUserSettings().RECORDPATH = narrow;
    TheVideoParam().LocalRecordFileName = narrow;
}

void CSettingDlg::OnSelectChanged(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    auto* option = dynamic_cast<COptionUI*>(sender);
    // A sender that is not an option counts as not selected.
    const bool selected = option != nullptr && option->IsSelected();
    if (sender != nullptr && sender == m_lockResolution) {
        OnLockSelectChanged(selected);
    } else if (sender != nullptr && sender == m_ratioResolution) {
        OnRatioSelectChanged(selected);
    } else if (sender != nullptr && sender == m_sysSetting) {
        // The list and the manual edits take each other's place, so the switch is made when both
        // exist and otherwise not at all.
        if (m_resolutionContainer != nullptr && m_resolutionList != nullptr) {
            m_resolutionContainer->SetVisible(false);
            m_resolutionList->SetVisible(true);
        }
    } else if (sender != nullptr && sender == m_manSetting) {
        if (m_resolutionContainer != nullptr && m_resolutionList != nullptr) {
            m_resolutionContainer->SetVisible(true);
            m_resolutionList->SetVisible(false);
        }
    } else if (sender != nullptr && sender == m_recoderOption) {
        if (selected) {
            StartRecording();
        } else {
            StopRecording();
        }
    } else {
        ApplyFreeMode();
    }
}

void CSettingDlg::OnLockSelectChanged(bool selected) {
    // Set before anything else, because OnItemSelect and ApplyManualSize consult this flag to
    // decide whether the frame follows a new output size.
    m_bLock = selected;
    if (!selected) {
        ApplyFreeMode();
        return;
    }
    if (m_ratioResolution != nullptr && m_ratioResolution->IsSelected()) {
        // This has to come before the assignments below: the ratio handler sets the free size mode
        // and m_lockMode 0, which would otherwise overwrite the locked state.
        m_ratioResolution->Selected(false); // its handler applies the free mode first
    }
    if (m_captureDlg != nullptr) {
        m_captureDlg->m_sizeMode = CCaptureDlg::kSizeLocked;
    }
    if (m_proxy != nullptr) {
        ResizeCaptureFrame(m_proxy->Width(), m_proxy->Height());
    }
    TheUserSettings().m_lockMode = 1;
    SetFrameSizingBorder(false);
    ShowCaptureFrame();
}

void CSettingDlg::OnRatioSelectChanged(bool selected) {
    if (!selected) {
        ApplyFreeMode();
        return;
    }
    if (m_lockResolution != nullptr && m_lockResolution->IsSelected()) {
        // As in the lock handler, this precedes the new mode, since it resets m_sizeMode,
        // m_lockMode and the border. It also clears m_bLock, so later resolution changes no longer
        // resize the frame.
        m_lockResolution->Selected(false); // its handler clears the lock and frees the frame
    }
    SetFrameSizingBorder(true);
    if (m_captureDlg != nullptr) {
        m_captureDlg->m_sizeMode = CCaptureDlg::kSizeRatio;
    }
    if (m_proxy != nullptr) {
        ResizeCaptureFrame(m_proxy->Width(), m_proxy->Height());
    }
    TheUserSettings().m_lockMode = 2;
    ShowCaptureFrame();
}

// Shared by both options when they are deselected. The stored 0 matches neither mode in
// InitWindow, so the next dialog starts with a free frame.
void CSettingDlg::ApplyFreeMode() {
    SetFrameSizingBorder(true);
    if (m_captureDlg != nullptr) {
        m_captureDlg->m_sizeMode = CCaptureDlg::kSizeFree;
    }
    TheUserSettings().m_lockMode = 0;
    ShowCaptureFrame();
}

void CSettingDlg::ResizeCaptureFrame(int width, int height) {
    if (m_captureDlg == nullptr) {
        return;
    }
    ShowCaptureFrame();
    // SWP_NOACTIVATE keeps the resize from activating the frame while the user is working in this
    // dialog.
    m_captureDlg->ResizeToCaptureArea(width, height, SWP_NOACTIVATE);
}

void CSettingDlg::SetFrameSizingBorder(bool on) {
    if (m_captureDlg == nullptr) {
        return;
    }
    const HWND frame = m_captureDlg->GetHWND();
    // The current style is read first so that just the sizing border bit changes and the frame's
    // other style bits survive.
    const DWORD style = static_cast<DWORD>(::GetWindowLong(frame, GWL_STYLE));
    ::SetWindowLong(frame, GWL_STYLE,
                    static_cast<LONG>(on ? (style | WS_THICKFRAME) : (style & ~WS_THICKFRAME)));
}

void CSettingDlg::ShowCaptureFrame() {
    if (m_captureDlg != nullptr) {
        m_captureDlg->ShowWindow(true, false);
    }
}

void CSettingDlg::StartRecording() {
    UserSettings& settings = TheUserSettings();
    const std::string& folder = settings.RECORDPATH;
    if (!PrepareRecordFolder(folder)) {
        ShowWarning(u"指定目录不存在请重新设置");
        if (m_recoderOption != nullptr) {
            m_recoderOption->Selected(false); // runs StopRecording
        }
        return;
    }
    // The choice is "while live": the file starts with the broadcast, or now when one runs.
    if (m_proxy != nullptr && m_proxy->IsConnected() && m_proxy->Engine() != nullptr &&
        !StartRecordingInto(*m_proxy, folder)) {
        ShowWarning(u"无法在指定目录中创建录制文件，请重新设置");
        if (m_recoderOption != nullptr) {
            m_recoderOption->Selected(false);
        }
        return;
    }
    settings.bRecording = true;
}

void CSettingDlg::StopRecording() {
    if (m_proxy != nullptr) {
        m_proxy->StopRecord();
    }
    TheUserSettings().bRecording = false;
}

void CSettingDlg::OnItemSelect(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    if (sender == nullptr) {
        return;
    }
    if (sender == m_audioDevList) {
        const int index = m_audioDevList->GetCurSel();
        if (m_proxy != nullptr) {
            m_proxy->SetMicrophoneIndex(index);
        }
        UserSettings& settings = TheUserSettings();
        settings.MIC = UnicodeToAnsi(m_audioDevList->GetText());
        settings.MicIndex = index;
    } else if (sender == m_resolutionList) {
        const std::string text = UnicodeToAnsi(m_resolutionList->GetText());
        const std::vector<std::string> parts = SplitAtStars(text);
        // "1280*720" gives 1280 and 720; a missing part counts as 0.
        const int width = parts.size() > 0 ? AtoiLike(parts[0]) : 0;
        const int height = parts.size() > 1 ? AtoiLike(parts[1]) : 0;
        const VideoParam& room = TheVideoParam();
        // Each side is checked separately, whereas the list was filled by pixel count: under a
        // maximum of 1920 by 1080, "1080*1920" is listed but refused here for its height. A
        // refused choice changes neither the proxy nor the stored resolution.
        if (width > room.MaxVDWidth || height > room.MaxVDHeight) {
            // Posted so that the warning box opens after the combo's notification has returned.
            PostMessage(kOutOfRangeMessage);
            return;
        }
        if (m_proxy != nullptr) {
            m_proxy->SetOutputSize(width, height);
        }
        TheUserSettings().OUTRESOLUTION = text;
        if (m_bLock) {
            ResizeCaptureFrame(width, height);
        }
    }
}

// Keystrokes change nothing; a typed size is taken in OnKillFocus, when the edit loses the focus.
void CSettingDlg::OnTextChanged(TNotifyUI& /*msg*/) {}

void CSettingDlg::OnKillFocus(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    if (sender == nullptr || (sender != m_widthEdit && sender != m_heightEdit)) {
        return;
    }
    const VideoParam& room = TheVideoParam();
    const ManualValue width =
        ReadManualValue(m_widthEdit, ManualLimit(kMaxManualWidth, room.MaxVDWidth));
    const ManualValue height =
        ReadManualValue(m_heightEdit, ManualLimit(kMaxManualHeight, room.MaxVDHeight));
    // Nothing is applied while either edit holds no valid size: the reason shows beside them.
    const std::u16string reason = !width.valid ? u"宽度" + width.reason
                                  : !height.valid ? u"高度" + height.reason
                                                  : std::u16string();
    if (m_manualReason != nullptr) {
        m_manualReason->SetText(reason);
    }
    if (!reason.empty() || (width.value == m_manualWidth && height.value == m_manualHeight)) {
        return;
    }
    m_manualWidth = width.value;
    m_manualHeight = height.value;
    ApplyManualSize();
}

int CSettingDlg::ManualLimit(int fixedLimit, int roomLimit) {
    return roomLimit > 0 ? std::min(fixedLimit, roomLimit) : fixedLimit;
}

CSettingDlg::ManualValue CSettingDlg::ReadManualValue(const CEditUI* edit, int limit) {
    const std::u16string text = edit != nullptr ? edit->GetText() : std::u16string();
    const std::u16string range = u"须为 " + AnsiToUnicode(std::to_string(kMinManualSize)) +
                                 u" 到 " + AnsiToUnicode(std::to_string(limit)) + u" 的整数";
    const bool digits = !text.empty() && text.size() <= 4 &&
                        std::all_of(text.begin(), text.end(),
                                    [](char16_t c) { return c >= u'0' && c <= u'9'; });
    if (!digits) {
        return {false, 0, range};
    }
    const int value = AtoiLike(UnicodeToAnsi(text));
    if (value < kMinManualSize || value > limit) {
        return {false, value, range};
    }
    return {true, value, {}};
}

void CSettingDlg::ApplyManualSize() {
    if (m_proxy != nullptr) {
        m_proxy->SetOutputSize(m_manualWidth, m_manualHeight, true);
    }
    if (m_bLock) {
        ResizeCaptureFrame(m_manualWidth, m_manualHeight);
    }
}

LRESULT CSettingDlg::HandleCustomMessage(UINT msg, WPARAM /*wParam*/, LPARAM /*lParam*/,
                                         bool& /*bHandled*/) {
    if (msg == kOutOfRangeMessage) {
        ShowWarning(u"超出最大输出分辨率范围");
    }
    return 0; // never handled here: the base goes on with every message
}
