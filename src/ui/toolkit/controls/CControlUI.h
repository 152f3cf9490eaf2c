#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <functional>
#include <string>

class CPaintManagerUI;
class CUIRender;
class QWidget;

// Input reaching a control from its paint manager.
enum UIEVENT {
    UIEVENT_MOUSEENTER = 1,
    UIEVENT_MOUSELEAVE,
    UIEVENT_MOUSEMOVE,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
};

struct TEventUI {
    int Type = 0;
    POINT ptMouse;
    WPARAM wParam = 0;
};

// Text placement (SetTextStyle, skin attributes "align" and "valign").
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// A control of a skinned window: a rectangle in the window's client coordinates, drawn by the
// toolkit, found by name. Containers own their controls. User interface thread only.
class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();

    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual std::u16string GetClass() const { return u"Control"; }

    const std::u16string& GetName() const { return m_sName; }
    void SetName(const std::u16string& name) { m_sName = name; }
    virtual std::u16string GetText() const { return m_sText; }
    virtual void SetText(const std::u16string& text);
    const std::u16string& GetToolTip() const { return m_sToolTip; }
    // What a screen reader calls a control without text or tooltip ("accessiblename").
    const std::u16string& GetAccessibleName() const { return m_sAccessibleName; }
    void SetAccessibleName(const std::u16string& name);
    void SetToolTip(const std::u16string& tip) { m_sToolTip = tip; }
    const std::u16string& GetUserData() const { return m_sUserData; }
    void SetUserData(const std::u16string& data) { m_sUserData = data; }

    // Placement, in the window's client coordinates.
    const RECT& GetPos() const { return m_rcItem; }
    virtual void SetPos(RECT rc, bool needInvalidate = true);
    int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
    int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
    // 0: the layout decides.
    int GetFixedWidth() const { return m_cxyFixed.cx; }
    void SetFixedWidth(int cx);
    int GetFixedHeight() const { return m_cxyFixed.cy; }
    void SetFixedHeight(int cy);
    int GetMinWidth() const { return m_cxyMin.cx; }
    int GetMaxWidth() const { return m_cxyMax.cx; }
    int GetMinHeight() const { return m_cxyMin.cy; }
    int GetMaxHeight() const { return m_cxyMax.cy; }
    const RECT& GetPadding() const { return m_rcPadding; }
    void SetPadding(RECT padding);
    // A floating control sits at its "pos" inside its parent, outside the parent's layout.
    bool IsFloat() const { return m_bFloat; }
    void SetFloat(bool floating);
    const RECT& GetFloatPos() const { return m_rcFloat; }
    void SetFloatPos(RECT pos);

    // Visible: its own flag and that of every container around it.
    virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
    virtual void SetVisible(bool visible = true);
    // The containers' part of visibility, set by the container on its controls.
    virtual void SetInternVisible(bool visible = true);
    bool IsEnabled() const { return m_bEnabled; }
    virtual void SetEnabled(bool enabled = true);
    bool IsMouseEnabled() const { return m_bMouseEnabled; }
    void SetMouseEnabled(bool enabled) { m_bMouseEnabled = enabled; }
    // A clear control is a hole in its window inside its border: what lies behind shows.
    bool IsClear() const { return m_bClear; }
    int GetBorderSize() const { return m_nBorderSize; }
    // Controls that take presses themselves; elsewhere a press in the caption drags the window.
    virtual bool IsMouseTarget() const { return false; }
    // Controls the Tab key stops at, and the Qt widget that takes their keys when they have one
    // (a drawn control gets Space and Enter from its window's focus chain).
    virtual bool IsKeyboardTarget() const { return false; }
    virtual QWidget* GetKeyWidget() const { return nullptr; }

    DWORD GetBkColor() const { return m_dwBkColor; }
    void SetBkColor(DWORD argb);
    const std::u16string& GetBkImage() const { return m_sBkImage; }
    // An image description: "images/x.png" or "file='images/x.png' source='..' dest='..'".
    void SetBkImage(const std::u16string& image);
    void SetBorderColor(DWORD argb);
    void SetBorderSize(int size);
    void SetBorderRound(int radius);

    // Skin attributes; unknown names are ignored.
    virtual void SetAttribute(const std::u16string& name, const std::u16string& value);

    CPaintManagerUI* GetManager() const { return m_pManager; }
    CControlUI* GetParent() const { return m_pParent; }
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent);

    void Invalidate();
    // The layout around the control is done again.
    void NeedUpdate();
    void NeedParentUpdate();

    // Raises "click" (false when the control is disabled or hidden).
    virtual bool Activate();
    virtual void DoEvent(TEventUI& event);
    virtual void DoPaint(CUIRender& render);

    // The first control, this one or one inside it, for which `match` holds.
    virtual CControlUI* FindControl(const std::function<bool(CControlUI*)>& match);
    // The innermost visible control under the point.
    virtual CControlUI* FindControlAt(POINT pt);

protected:
    virtual void PaintBkColor(CUIRender& render);
    virtual void PaintBkImage(CUIRender& render);
    virtual void PaintStatusImage(CUIRender& render);
    virtual void PaintText(CUIRender& render);
    virtual void PaintBorder(CUIRender& render);
    // Called after placement, visibility or enabled state changed (controls with a Qt widget).
    virtual void UpdateWidget() {}

    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    std::u16string m_sName;
    std::u16string m_sText;
    std::u16string m_sToolTip;
    std::u16string m_sAccessibleName;
    std::u16string m_sUserData;
    RECT m_rcItem;
    RECT m_rcPadding;
    RECT m_rcFloat;
    SIZE m_cxyFixed;
    SIZE m_cxyMin;
    SIZE m_cxyMax{9999, 9999};
    bool m_bFloat = false;
    bool m_bVisible = true;
    bool m_bInternVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bClear = false;
    DWORD m_dwBkColor = 0;
    std::u16string m_sBkImage;
    DWORD m_dwBorderColor = 0;
    int m_nBorderSize = 0;
    int m_nBorderRound = 0;
};

// Skin attribute values.
namespace UIAttr {
bool ParseBool(const std::u16string& value);
int ParseInt(const std::u16string& value);
// "#AARRGGBB", "#RRGGBB" (opaque) or "0xAARRGGBB".
DWORD ParseColor(const std::u16string& value);
// "l,t,r,b"
RECT ParseRect(const std::u16string& value);
// "cx,cy"
SIZE ParseSize(const std::u16string& value);
} // namespace UIAttr
