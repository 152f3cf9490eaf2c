#include "ui/toolkit/controls/CEditUI.h"

#include "ui/toolkit/controls/CHostedWidget.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/skin/CUIRender.h"

#include <QEvent>
#include <QLineEdit>

namespace {

// Tells the control when its box gains or loses the keyboard focus.
const char* const kWatcherName = "zelFocusWatcher";

class CFocusWatcher : public QObject {
public:
    CFocusWatcher(QObject* parent, std::function<void(bool)> onChange)
        : QObject(parent), m_onChange(std::move(onChange)) {
        setObjectName(QLatin1String(kWatcherName));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            m_onChange(event->type() == QEvent::FocusIn);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> m_onChange;
};

QLineEdit* LineEdit(const std::unique_ptr<CHostedWidget>& widget) {
    return static_cast<QLineEdit*>(widget->Get());
}

} // namespace

CEditUI::CEditUI() {
    m_rcTextPadding = RECT{8, 0, 8, 0};
    m_widget = std::make_unique<CHostedWidget>([this](QWidget* parent) {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setText(ToQString(m_sText));
        QObject::connect(edit, &QLineEdit::textChanged, edit, [this](const QString& text) {
            m_sText = text.toStdU16String();
            // Typed, pasted or set by a screen reader: the presenter's change (SetText is not).
            if (!m_bSettingText && m_pManager != nullptr) {
                m_pManager->SendNotify(this, u"textchanged");
            }
        });
        edit->installEventFilter(
            new CFocusWatcher(edit, [this](bool focused) { OnFocusChanged(focused); }));
        return edit;
    });
}

CEditUI::~CEditUI() {
    // Deleting a focused box reports a focus loss: not to a control that is going away.
    if (QLineEdit* edit = LineEdit(m_widget)) {
        edit->blockSignals(true);
        delete edit->findChild<QObject*>(kWatcherName, Qt::FindDirectChildrenOnly);
    }
}

std::u16string CEditUI::GetText() const {
    return m_sText;
}

void CEditUI::SetText(const std::u16string& text) {
    m_sText = text;
    if (QLineEdit* edit = LineEdit(m_widget)) {
        m_bSettingText = true;
        edit->setText(ToQString(text));
        m_bSettingText = false;
    }
}

void CEditUI::SetPasswordMode(bool password) {
    m_bPassword = password;
    ApplyLook();
}

void CEditUI::SetMaxChar(int maxChar) {
    m_iMaxChar = maxChar;
    ApplyLook();
}

void CEditUI::SetReadOnly(bool readOnly) {
    m_bReadOnly = readOnly;
    ApplyLook();
}

void CEditUI::SetPromptText(const std::u16string& prompt) {
    m_sPrompt = prompt;
    ApplyLook();
}

void CEditUI::SetFocus() {
    if (QLineEdit* edit = LineEdit(m_widget)) {
        edit->setFocus(Qt::OtherFocusReason);
    }
}

void CEditUI::SelectAll() {
    if (QLineEdit* edit = LineEdit(m_widget)) {
        edit->selectAll();
    }
}

void CEditUI::SetAttribute(const std::u16string& name, const std::u16string& value) {
    using namespace UIAttr;
    if (name == u"password") {
        SetPasswordMode(ParseBool(value));
    } else if (name == u"maxchar") {
        SetMaxChar(ParseInt(value));
    } else if (name == u"readonly") {
        SetReadOnly(ParseBool(value));
    } else if (name == u"prompttext") {
        SetPromptText(value);
    } else if (name == u"focusbordercolor") {
        m_dwFocusBorderColor = ParseColor(value);
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

void CEditUI::UpdateWidget() {
    const bool created = m_widget->Get() != nullptr;
    m_widget->Sync(*this, TextRect());
    if (!created && m_widget->Get() != nullptr) {
        ApplyLook();
    }
}

void CEditUI::ApplyLook() {
    QLineEdit* edit = LineEdit(m_widget);
    if (edit == nullptr) {
        return;
    }
    edit->setEchoMode(m_bPassword ? QLineEdit::Password : QLineEdit::Normal);
    edit->setMaxLength(m_iMaxChar > 0 ? m_iMaxChar : 32767);
    edit->setReadOnly(m_bReadOnly);
    edit->setPlaceholderText(ToQString(m_sPrompt));
    const UIFont font = m_pManager != nullptr ? m_pManager->GetFont(m_iFont) : UIFont{};
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                       "color: %1; font-family: '%2'; font-size: %3px; "
                                       "selection-background-color: #2F6FED; }")
                            .arg(CssColor(m_dwTextColor), ToQString(font.family))
                            .arg(font.size));
}

void CEditUI::OnFocusChanged(bool focused) {
    m_bFocused = focused;
    Invalidate();
    if (!focused && m_pManager != nullptr) {
        m_pManager->SendNotify(this, u"killfocus");
    }
}

void CEditUI::PaintText(CUIRender& /*render*/) {} // the box draws its own text

void CEditUI::PaintBorder(CUIRender& render) {
    DWORD color =
        (m_bFocused && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
    if (m_nBorderSize > 0 && color != 0) {
        render.DrawBorder(m_rcItem, color, m_nBorderSize, m_nBorderRound);
    }
}

QWidget* CEditUI::GetKeyWidget() const {
    return m_widget ? m_widget->Get() : nullptr;
}
