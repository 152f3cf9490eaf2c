/*
 * Lets the presenter pick a desktop window by its title and passes the choice on to the capture
 * engine. InitWindow takes the titles once into a map and fills the combo box from it; a selection
 * is then looked up in that map by its text, so list and map must hold the same strings. The
 * choice of closing picture goes to the user settings first and to the engine when there is one.
 * Engine calls go through ProxyWithEngine, because the proxy may be gone while the dialog is still
 * open.
 */
#include "ui/dialogs/CCapSoftDlg.h"

#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "platform/CXcbDesktopWindowList.h"
#include "platform/DesktopSession.h"
#include "publish/CScreenCaptureProxy.h"
#include "ui/dialogs/ICaptureSourceOwner.h"
#include "ui/dialogs/SourceDiagnostics.h"
#include "ui/toolkit/controls/CComboUI.h"
#include "ui/toolkit/controls/CListLabelElementUI.h"
#include "ui/toolkit/controls/COptionUI.h"

#include <utility>

namespace {

constexpr const char16_t* kPleaseChoose = u"请选择";
// On a Wayland session the desktop's own chooser offers the windows.
constexpr const char16_t* kDesktopChooses = u"选择窗口…";
// Titles are read into 256 wide characters: at most 255 and the terminator.
constexpr std::size_t kTitleMax = 255;

// The cut is at 255 UTF-16 code units: a title of 300 comes back as its first 255, so titles that
// differ only after that point share one map key.
std::u16string TitleText(const std::string& utf8) {
    try {
        return Utf8ToUnicode(utf8).substr(0, kTitleMax);
    } catch (...) {
        return {}; // not UTF-8: left out like an untitled window
    }
}

} // namespace

CCapSoftDlg::CCapSoftDlg(std::shared_ptr<CScreenCaptureProxy> proxy, ICaptureSourceOwner* main)
    : m_proxy(std::move(proxy)), m_main(main), m_desktopWindows(&DisplayWindowList()) {}

CCapSoftDlg::~CCapSoftDlg() = default;

void CCapSoftDlg::OnFinalMessage(HWND hWnd) {
    // The base class runs first because the object no longer exists after the delete; nothing may
    // follow it, and the dialog must have been created with new.
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

const CNotifyMap* CCapSoftDlg::NotifyMap() {
    static const CNotifyMap map(&WindowImplBase::BaseNotifyMap,
                                {NotifyEntry(u"itemselect", &CCapSoftDlg::OnItemSelect),
                                 NotifyEntry(u"selectchanged", &CCapSoftDlg::OnSelectChanged)});
    return &map;
}

const CNotifyMap* CCapSoftDlg::GetNotifyMap() const {
    return NotifyMap();
}

void CCapSoftDlg::InitWindow() {
    // Taken before the controls are looked up, since the loop that fills the combo box reads
    // m_windows.
    TakeWindowList();
    m_softwareList = m_PaintManager.FindControlAs<CComboUI>(u"softwareList");
    m_confirmBtn = m_PaintManager.FindControl(u"comfirm");
    m_cancelBtn = m_PaintManager.FindControl(u"cancel");
    m_keepLastOption = m_PaintManager.FindControlAs<COptionUI>(u"keepLastPic");
    m_blackOption = m_PaintManager.FindControlAs<COptionUI>(u"blackPic");
    if (COptionUI* stored =
            TheUserSettings().WINCLOSEDBLACK != 0 ? m_blackOption : m_keepLastOption) {
        stored->Selected(true);
    }
    if (m_softwareList == nullptr) {
        return;
    }
    m_softwareList->RemoveAll();
    const auto add = [this](const std::u16string& text) {
        auto* item = new CListLabelElementUI;
        item->SetText(text);
        m_softwareList->Add(item);
    };
    add(kPleaseChoose);
    // The map's order becomes the order on screen: windows titled "b" and "A" are listed as "A",
    // "b" after the first entry.
    for (const auto& [title, window] : m_windows) {
        add(title);
    }
    // Entry 0 is no key that TakeWindowList adds, so opening the dialog chooses no window by
    // itself.
    m_softwareList->SelectItem(0);
}

// Untitled windows are left out; of two windows with one title the later one stays.
void CCapSoftDlg::TakeWindowList() {
    if (CapturesThroughPortal()) {
        // The map gets this single entry, whose value stands in the place of a window id;
        // OnItemSelect hands it to SetCaptureWindow like the others.
        m_windows[kDesktopChooses] = kDesktopChosenWindow; // an X client sees no others there
        return;
    }
    for (const DesktopWindow& window : m_desktopWindows->VisibleTopLevelWindows()) {
        const std::u16string title = TitleText(window.title);
        // Written before the test for an empty title, so windows that are left out of the list
        // still show up in the diagnostics.
        WriteSourceDiagnostic("0x%08lX    %s/n", static_cast<unsigned long>(window.id),
                              window.title.c_str());
        if (!title.empty()) {
            m_windows[title] = window.id;
        }
    }
}

void CCapSoftDlg::OnItemSelect(TNotifyUI& msg) {
    if (m_softwareList == nullptr || msg.pSender != m_softwareList) {
        return;
    }
    const auto found = m_windows.find(m_softwareList->GetText());
    if (found == m_windows.end()) {
        return; // "请选择": the engine keeps its window
    }
    if (const std::shared_ptr<CScreenCaptureProxy> proxy = ProxyWithEngine()) {
        // The closing picture is set before the window, so the engine already has the current
        // choice when it turns to the new window.
        proxy->SetWindowClosedPicture(TheUserSettings().WINCLOSEDBLACK != 0);
        proxy->Engine()->SetCaptureWindow(found->second);
    }
}

void CCapSoftDlg::OnSelectChanged(TNotifyUI& msg) {
    // The null test comes first: an option missing from the skin is a null member, which a null
    // sender would otherwise match.
    if (msg.pSender == nullptr ||
        (msg.pSender != m_blackOption && msg.pSender != m_keepLastOption)) {
        return;
    }
    if (!static_cast<COptionUI*>(msg.pSender)->IsSelected()) {
        return; // the other one of the pair says what is chosen
    }
    const bool black = msg.pSender == m_blackOption;
    // Stored even without an engine; OnItemSelect reads it again for the next window chosen.
    TheUserSettings().WINCLOSEDBLACK = black ? 1 : 0;
    if (const std::shared_ptr<CScreenCaptureProxy> proxy = ProxyWithEngine()) {
        proxy->SetWindowClosedPicture(black);
    }
}

std::shared_ptr<CScreenCaptureProxy> CCapSoftDlg::ProxyWithEngine() const {
    // Locked once and returned as a shared pointer, so the proxy cannot go away between the engine
    // test and the caller's use of it.
    std::shared_ptr<CScreenCaptureProxy> proxy = m_proxy.lock();
    return proxy != nullptr && proxy->Engine() != nullptr ? proxy : nullptr;
}

void CCapSoftDlg::OnClick(TNotifyUI& msg) {
    if (msg.pSender != nullptr && msg.pSender == m_cancelBtn) {
        Close(1);
    } else if (msg.pSender != nullptr && msg.pSender == m_confirmBtn) {
        m_main->SwitchSource(SourceKind::Desktop);
        Close(1);
    }
    WindowImplBase::OnClick(msg);
}
