#include "ui/dialogs/CCameraDevWnd.h"

#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "publish/CScreenCaptureProxy.h"
#include "publish/SourceKind.h"
#include "ui/toolkit/controls/CComboUI.h"
#include "ui/toolkit/controls/CListLabelElementUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <utility>

CCameraDevWnd::CCameraDevWnd(std::shared_ptr<CScreenCaptureProxy> proxy)
    : m_proxy(std::move(proxy)) {}

CCameraDevWnd::~CCameraDevWnd() = default;

const CNotifyMap* CCameraDevWnd::NotifyMap() {
    static const CNotifyMap map(&WindowImplBase::BaseNotifyMap,
                                {NotifyEntry(u"itemselect", &CCameraDevWnd::OnItemSelect)});
    return &map;
}

const CNotifyMap* CCameraDevWnd::GetNotifyMap() const {
    return NotifyMap();
}

void CCameraDevWnd::InitWindow() {
    const HWND hWnd = GetHWND();
    ::SetWindowLong(hWnd, GWL_STYLE,
                    static_cast<LONG>(static_cast<DWORD>(::GetWindowLong(hWnd, GWL_STYLE)) &
                                      ~static_cast<DWORD>(WS_THICKFRAME)));
    m_closeBtn = m_PaintManager.FindControl(u"closebtn");
    m_confirmBtn = m_PaintManager.FindControl(u"comfirm");
    m_cameraList = m_PaintManager.FindControlAs<CComboUI>(u"cameraList");
    const int index = TheUserSettings().CamIndex;
    if (m_cameraList != nullptr) {
        m_cameraList->RemoveAll();
        if (m_proxy != nullptr) {
            for (const std::u16string& name : m_proxy->CameraNames()) {
                auto* item = new CListLabelElementUI;
                item->SetText(name);
                m_cameraList->Add(item);
            }
        }
        m_cameraList->SelectItem(index);
    }
    if (m_proxy != nullptr) {
        m_proxy->SetCameraIndex(index);
    }
}

void CCameraDevWnd::OnItemSelect(TNotifyUI& msg) {
    if (m_cameraList == nullptr || msg.pSender != m_cameraList) {
        return;
    }
    UserSettings& settings = TheUserSettings();
    settings.CAM = UnicodeToAnsi(m_cameraList->GetText());
    settings.CamIndex = m_cameraList->GetCurSel();
}

void CCameraDevWnd::OnClick(TNotifyUI& msg) {
    if (msg.pSender != nullptr && msg.pSender == m_closeBtn) {
        PostMessage(WM_CLOSE);
    } else if (msg.pSender != nullptr && msg.pSender == m_confirmBtn) {
        ::PostMessage(::GetParent(GetHWND()), UM_SWITCH_SOURCE,
                      static_cast<WPARAM>(SourceKind::Camera), 0);
        PostMessage(WM_CLOSE);
    } else {
        WindowImplBase::OnClick(msg);
    }
}
