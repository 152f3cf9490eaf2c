#include "ui/dialogs/CCapResSelectDlg.h"

#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "publish/CScreenCaptureProxy.h"
#include "ui/dialogs/ICaptureSourceOwner.h"
#include "ui/toolkit/controls/CComboUI.h"
#include "ui/toolkit/controls/CListLabelElementUI.h"

CCapResSelectDlg::~CCapResSelectDlg() = default;

const CNotifyMap* CCapResSelectDlg::NotifyMap() {
    static const CNotifyMap map(&WindowImplBase::BaseNotifyMap,
                                {NotifyEntry(u"itemselect", &CCapResSelectDlg::OnItemSelect)});
    return &map;
}

const CNotifyMap* CCapResSelectDlg::GetNotifyMap() const {
    return NotifyMap();
}

void CCapResSelectDlg::InitWindow() {
    m_resolutionList = m_PaintManager.FindControlAs<CComboUI>(u"resolutionList");
    // The buttons are looked up before the list is tested, so they work even when the skin has no
    // list.
    m_confirmBtn = m_PaintManager.FindControl(u"comfirm");
    m_cancelBtn = m_PaintManager.FindControl(u"cancel");
    if (m_resolutionList == nullptr) {
        return;
    }
    m_resolutionList->RemoveAll();
    UserSettings& settings = TheUserSettings();
    for (const std::string& size : settings.CaptureSizeList) {
        auto* item = new CListLabelElementUI;
        item->SetText(AnsiToUnicode(size));
        m_resolutionList->Add(item);
    }
    // A stored index beyond the list (a smaller desktop than last time) stands for the last
    // entry; storing it first keeps the selection below from counting as a new choice.
    const int count = m_resolutionList->GetCount();
    // With 5 entries a stored 7 becomes 4. An empty list leaves the index alone, as count - 1
    // would be -1.
    if (count > 0 && settings.m_iSelectResolutionIndex >= count) {
        settings.m_iSelectResolutionIndex = count - 1;
    }
    m_resolutionList->SelectItem(settings.m_iSelectResolutionIndex);
    // Comes after the selection, so a locked list still shows the current size.
    if (settings.m_lockMode != 0) {
        m_resolutionList->SetEnabled(false); // the frame follows the output resolution
    }
}

void CCapResSelectDlg::OnItemSelect(TNotifyUI& msg) {
    if (m_resolutionList == nullptr || msg.pSender != m_resolutionList) {
        return;
    }
    const int index = m_resolutionList->GetCurSel();
    UserSettings& settings = TheUserSettings();
    if (index != settings.m_iSelectResolutionIndex) {
        // Stored before the owner is called, so code that the owner runs already finds the new
        // index.
        settings.m_iSelectResolutionIndex = index;
        m_main->SetCaptureResolution(m_resolutionList->GetText());
    }
}

void CCapResSelectDlg::OnClick(TNotifyUI& msg) {
    if (msg.pSender != nullptr && msg.pSender == m_cancelBtn) {
        Close(1);
    } else if (msg.pSender != nullptr && msg.pSender == m_confirmBtn) {
        // Runs before Close because it still reads the text of the list control.
        Confirm();
        Close(1);
    }
    // Reached after both buttons too, so the base class sees every click.
    WindowImplBase::OnClick(msg);
}

void CCapResSelectDlg::Confirm() {
    const std::u16string size =
        m_resolutionList != nullptr ? m_resolutionList->GetText() : std::u16string();
    const std::shared_ptr<CScreenCaptureProxy> proxy = m_main->Proxy();
    // Without a proxy or an engine there is no window to clear, but the size and the source are
    // still passed on.
    if (proxy != nullptr && proxy->Engine() != nullptr) {
        proxy->Engine()->ClearCaptureWindow(); // a one-window capture ends here
    }
    m_main->SetCaptureResolution(size);
    m_main->SwitchSource(SourceKind::Desktop);
}
