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
    const std::shared_ptr<CScreenCaptureProxy> proxy = m_proxy.lock();
    if (m_cameraList != nullptr) {
        m_cameraList->RemoveAll();
        if (proxy != nullptr) {
            for (const std::u16string& name : proxy->CameraNames()) {
                auto* item = new CListLabelElementUI;
                item->SetText(name);
                m_cameraList->Add(item);
            }
        }
        m_cameraList->SelectItem(index);
    }
    if (m_confirmBtn != nullptr) {
        m_confirmBtn->SetEnabled(HasCameras()); // no camera, nothing to switch to
    }
    if (proxy != nullptr) {
        proxy->SetCameraIndex(index);
    }
}

bool CCameraDevWnd::HasCameras() const {
    return m_cameraList != nullptr && m_cameraList->GetCount() > 0;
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
    } else if (msg.pSender != nullptr && msg.pSender == m_confirmBtn && HasCameras()) {
        ::PostMessage(::GetParent(GetHWND()), UM_SWITCH_SOURCE,
                      static_cast<WPARAM>(SourceKind::Camera), 0);
        PostMessage(WM_CLOSE);
    } else {
        WindowImplBase::OnClick(msg);
    }
}
