#pragma once

#include "ui/toolkit/controls/CLabelUI.h"

#include <memory>

class CHostedWidget;

// A one-line text box. Typing raises "textchanged"; losing the keyboard focus raises
// "killfocus". SetText raises nothing. "password" masks the text.
class CEditUI : public CLabelUI {
public:
    CEditUI();
    ~CEditUI() override;

    std::u16string GetClass() const override { return u"Edit"; }
    bool IsKeyboardTarget() const override { return true; }
    QWidget* GetKeyWidget() const override;
    bool IsMouseTarget() const override { return true; }

    std::u16string GetText() const override;
    void SetText(const std::u16string& text) override;
    bool IsPasswordMode() const { return m_bPassword; }
    void SetPasswordMode(bool password);
    void SetMaxChar(int maxChar);
    void SetReadOnly(bool readOnly);
    void SetPromptText(const std::u16string& prompt);
    // Gives the box the keyboard focus.
    void SetFocus();
    // Selects the whole text (typing replaces it).
    void SelectAll();

    void SetAttribute(const std::u16string& name, const std::u16string& value) override;

protected:
    void UpdateWidget() override;
    void PaintText(CUIRender& render) override;
    void PaintBorder(CUIRender& render) override;

private:
    void ApplyLook();
    void OnFocusChanged(bool focused);

    std::unique_ptr<CHostedWidget> m_widget;
    bool m_bPassword = false;
    bool m_bReadOnly = false;
    bool m_bFocused = false;
    bool m_bSettingText = false;
    int m_iMaxChar = 255;
    std::u16string m_sPrompt;
    DWORD m_dwFocusBorderColor = 0;
};
