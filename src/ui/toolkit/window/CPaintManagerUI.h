#pragma once

#include "ui/toolkit/window/CFocusChain.h"
#include "ui/toolkit/window/TNotifyUI.h"
#include "ui/toolkit/window/WinTypes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CControlUI;
struct MenuCmd;
class QPainter;
class QRect;
class QWidget;

// Where skin files come from (SetResourceType). With UILIB_ZIP and UILIB_ZIPRESOURCE the
// archive given to SetResourceZip is read when there is one, else the resource folder.
constexpr int UILIB_FILE = 1;
constexpr int UILIB_ZIP = 2;
constexpr int UILIB_RESOURCE = 3;
constexpr int UILIB_ZIPRESOURCE = 4;

// A font of a skin (<Font id=".." name=".." size=".." bold=".." default=".."/>), size in pixels.
struct UIFont {
    std::u16string family;
    int size = 13;
    bool bold = false;
};

// The controls of one skinned window: their tree, layout, painting, mouse handling and
// notifications; plus, as statics, the program-wide skin source and the message loop.
// User interface thread only.
class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();

    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    void Init(HWND hWnd);
    HWND GetPaintWindow() const { return m_hWndPaint; }
    // Toolkit internal: the Qt widget the controls are drawn in (null before Init).
    QWidget* GetPaintWidget() const;

    // Takes ownership of the control tree and lays it out at the window's size.
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return m_root.get(); }
    // By name (the first in tree order), or the innermost visible control under a point.
    CControlUI* FindControl(const std::u16string& name) const;
    CControlUI* FindControl(POINT pt) const;
    template <class T> T* FindControlAs(const std::u16string& name) const {
        return dynamic_cast<T*>(FindControl(name));
    }

    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    // Delivers the notification to the notifiers at once, before returning.
    void SendNotify(CControlUI* control, const std::u16string& type, WPARAM wParam = 0,
                    LPARAM lParam = 0);
    void SendNotify(TNotifyUI& msg);

    // Window attributes of the skin.
    SIZE GetInitSize() const { return m_initSize; }
    void SetInitSize(int cx, int cy);
    // Caption: left, top and right insets and the bottom edge (-1: the client bottom).
    const RECT& GetCaptionRect() const { return m_caption; }
    void SetCaptionRect(RECT caption) { m_caption = caption; }
    // Widths of the sizing zones along the left, top, right and bottom edges.
    const RECT& GetSizeBox() const { return m_sizeBox; }
    void SetSizeBox(RECT sizeBox) { m_sizeBox = sizeBox; }
    SIZE GetMinInfo() const { return m_minInfo; }
    void SetMinInfo(int cx, int cy);
    DWORD GetBkColor() const { return m_bkColor; }
    void SetBkColor(DWORD argb) { m_bkColor = argb; }
    // The keyboard focus mark's colour ("focuscolor").
    void SetFocusColor(DWORD argb) { m_focusColor = argb; }
    // Tab order and the keyboard focus among the controls.
    CFocusChain& GetFocusChain() { return m_focusChain; }

    void AddFont(int id, const UIFont& font, bool isDefault);
    // The font of the id, else the default font.
    UIFont GetFont(int id) const;

    void AddOptionGroup(const std::u16string& group, CControlUI* option);
    void RemoveOptionGroup(const std::u16string& group, CControlUI* option);
    std::vector<CControlUI*> GetOptionGroup(const std::u16string& group) const;

    // A control is going away: forget every reference to it.
    void ReapControl(CControlUI* control);

    void NeedUpdate();
    void Invalidate();
    void Invalidate(const RECT& rc);
    // Lays the controls out at the window's current size now (normally before painting).
    void LayoutNow();

    // Mouse input of the window for its controls; true when a control consumed the message.
    bool MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Program-wide: the program file's folder (with a trailing "/"), the skin source.
    static void SetInstance(HINSTANCE instance);
    static HINSTANCE GetInstance();
    static std::u16string GetInstancePath();
    static void SetResourcePath(const std::u16string& path);
    static std::u16string GetResourcePath();
    static void SetResourceType(int type);
    static int GetResourceType();
    // The archive's bytes are copied; null or 0 bytes removes the archive.
    static void SetResourceZip(const void* data, unsigned size);
    static bool HasResourceZip();
    static void SetResourceDll(HINSTANCE module);
    static HINSTANCE GetResourceDll();
    // A skin file's bytes from the current source; false with a reason when it is missing.
    static bool LoadSkinFile(const std::u16string& name, std::string& data,
                             std::u16string* error = nullptr);
    // Runs the program's message loop until PostQuitMessage; returns its exit code.
    static int MessageLoop();
    // Ends the toolkit (after the last window): the Qt application object goes.
    static void Term();
    // Frees what a menu posted with UM_MENU_CLICK.
    static void DeletePtr(MenuCmd* cmd);

private:
    void PaintWindow(QPainter& painter, const QRect& dirty);
    void OnResized();
    std::u16string ToolTipAt(POINT pt) const;
    void SetHover(CControlUI* control, POINT pt);
    void UpdateWindowMask(QWidget* widget);

    HWND m_hWndPaint = nullptr;
    std::unique_ptr<CControlUI> m_root;
    std::vector<INotifyUI*> m_notifiers;
    SIZE m_initSize;
    RECT m_caption;
    RECT m_sizeBox;
    SIZE m_minInfo;
    DWORD m_bkColor = 0;
    DWORD m_focusColor = 0xFFF2F3F7;
    CFocusChain m_focusChain{*this};
    std::map<int, UIFont> m_fonts;
    int m_defaultFont = -1;
    std::map<std::u16string, std::vector<CControlUI*>> m_optionGroups;
    CControlUI* m_pEventHover = nullptr;
    CControlUI* m_pEventClick = nullptr;
    SIZE m_laidOutSize{-1, -1};
    bool m_updateNeeded = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
