/*
 * Keeps a container's entries and a native QComboBox in step. The entries and m_iCurSel are the
 * truth; the box is a copy that is refilled whenever entries are added or removed, and filled for
 * the first time when UpdateWidget() sees that it has come into being. A user's choice travels
 * from the box's activated signal through OnActivated() to SelectItem(), which also serves calls
 * from code. Writes to the box are made with its signals blocked.
 */
#include "ui/toolkit/controls/CComboUI.h"

#include "ui/toolkit/controls/CHostedWidget.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/skin/CUIRender.h"

#include <QComboBox>
#include <QPainter>
#include <QPolygonF>
#include <QSignalBlocker>

namespace {

// A drop-down box that draws its own arrow (a chevron in the text colour): style sheets
// cannot draw one without an image file.
class CArrowComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // The base paints first so that the chevron lies on top. In a box of 120 by 30 the centre is
    // (104, 15) and the line runs (100, 13), (104, 17), (108, 13).
    void paintEvent(QPaintEvent* event) override {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::ButtonText), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        const QPointF c(width() - 16.0, height() / 2.0);
        painter.drawPolyline(
            QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
    }
};

// Null as long as the hosted widget has not been created, so callers must check.
QComboBox* Box(const std::unique_ptr<CHostedWidget>& widget) {
    return static_cast<QComboBox*>(widget->Get());
}

} // namespace

CComboUI::CComboUI() {
    m_widget = std::make_unique<CHostedWidget>([this](QWidget* parent) {
        auto* box = new CArrowComboBox(parent);
        // Qt emits activated only for a choice made by the user, even when the same entry is
        // chosen again; that is why "itemclick" can come without "itemselect".
        QObject::connect(box, &QComboBox::activated, box,
                         [this](int index) { OnActivated(index); });
        return box;
    });
}

CComboUI::~CComboUI() {
    // The lambda connected to the box holds this object, so the box must fall silent before the
    // members and the base class are torn down.
    if (QComboBox* box = Box(m_widget)) {
        box->blockSignals(true);
    }
}

bool CComboUI::AddAt(CControlUI* control, int index) {
    if (!CContainerUI::AddAt(control, index)) {
        return false;
    }
    // Keeps the same entry selected: with entry 2 selected, inserting at 1 moves the selection to
    // 3, inserting at 3 leaves it. Without a selection, -1 is below any valid index and stays.
    if (m_iCurSel >= index) {
        ++m_iCurSel;
    }
    RefillWidget();
    return true;
}

bool CComboUI::RemoveAt(int index) {
    if (!CContainerUI::RemoveAt(index)) {
        return false;
    }
    // Removing the selected entry clears the selection without an "itemselect"; removing an
    // earlier one shifts it, so 3 becomes 2 when entry 1 goes.
    if (m_iCurSel == index) {
        m_iCurSel = -1;
    } else if (m_iCurSel > index) {
        --m_iCurSel;
    }
    RefillWidget();
    return true;
}

void CComboUI::RemoveAll() {
    CContainerUI::RemoveAll();
    m_iCurSel = -1;
    RefillWidget();
}

bool CComboUI::SelectItem(int index, bool takeFocus) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    if (index == m_iCurSel) {
        return true;
    }
    const int previous = m_iCurSel;
    // Stored before the notification, so that a handler asking GetCurSel() or GetText() gets the
    // new entry.
    m_iCurSel = index;
    if (QComboBox* box = Box(m_widget)) {
        QSignalBlocker block(box);
        box->setCurrentIndex(index);
        if (takeFocus) {
            box->setFocus();
        }
    }
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(this, u"itemselect", static_cast<WPARAM>(index),
                               static_cast<LPARAM>(previous));
    }
    return true;
}

std::u16string CComboUI::GetText() const {
    CControlUI* item = GetItemAt(m_iCurSel);
    return item == nullptr ? std::u16string() : item->GetText();
}

void CComboUI::OnActivated(int index) {
    CControlUI* item = GetItemAt(index);
    if (item == nullptr) {
        return;
    }
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(item, u"itemclick", static_cast<WPARAM>(index));
    }
    // SelectItem() checks the index again, which matters if an "itemclick" handler has removed
    // entries.
    SelectItem(index);
}

void CComboUI::SetAttribute(const std::u16string& name, const std::u16string& value) {
    using namespace UIAttr;
    if (name == u"textcolor") {
        m_dwTextColor = ParseColor(value);
    } else if (name == u"itembkcolor") {
        m_dwItemBkColor = ParseColor(value);
    } else if (name == u"itemselectedbkcolor") {
        m_dwSelectedBkColor = ParseColor(value);
    } else if (name == u"font") {
        m_iFont = ParseInt(value);
    } else {
        CContainerUI::SetAttribute(name, value);
    }
    // Runs after base attributes too, since the style sheet also uses the background, border
    // colour and rounding kept by CControlUI.
    ApplyLook();
}

void CComboUI::SetPos(RECT rc, bool needInvalidate) {
    // The entries are not laid out: the list widget shows them.
    CControlUI::SetPos(rc, needInvalidate);
}

// Bypasses CContainerUI's painting, which would draw the entries as child controls.
void CComboUI::DoPaint(CUIRender& render) {
    CControlUI::DoPaint(render);
}

// Entries have no place of their own in the window, so a hit is always the list itself.
CControlUI* CComboUI::FindControlAt(POINT pt) {
    return CControlUI::FindControlAt(pt);
}

void CComboUI::UpdateWidget() {
    // Sync() may create the box. Changes made before that found no box and were kept only in the
    // members, so a new box needs both its entries and its look.
    const bool created = m_widget->Get() != nullptr;
    m_widget->Sync(*this, m_rcItem);
    if (!created && m_widget->Get() != nullptr) {
        RefillWidget();
        ApplyLook();
    }
}

void CComboUI::RefillWidget() {
    QComboBox* box = Box(m_widget);
    if (box == nullptr) {
        return;
    }
    QSignalBlocker block(box);
    box->clear();
    for (int i = 0; i < GetCount(); ++i) {
        box->addItem(ToQString(GetItemAt(i)->GetText()));
    }
    // Needed even for -1: Qt makes the first item added to an empty box current.
    box->setCurrentIndex(m_iCurSel);
}

void CComboUI::ApplyLook() {
    QComboBox* box = Box(m_widget);
    if (box == nullptr) {
        return;
    }
    const UIFont font = m_pManager != nullptr ? m_pManager->GetFont(m_iFont) : UIFont{};
    const DWORD border = m_dwBorderColor != 0 ? m_dwBorderColor : 0xFF3A3D4A;
    const DWORD background = m_dwBkColor != 0 ? m_dwBkColor : 0xFF23252E;
    QPalette palette = box->palette();
    // The style sheet does not reach the hand-drawn chevron; paintEvent() takes its colour from
    // this palette entry.
    palette.setColor(QPalette::ButtonText, QColor::fromRgba(m_dwTextColor));
    box->setPalette(palette);
    // Each arg() call fills the lowest markers still left, so the calls must follow the numbering:
    // %1 to %3, then %4, %5, %6, and last %7 and %8.
    box->setStyleSheet(
        QStringLiteral(
            "QComboBox { color: %1; background: %2; border: 1px solid %3; border-radius: %4px;"
            " padding: 0 10px; font-family: '%5'; font-size: %6px; }"
            "QComboBox:hover { border-color: #2F6FED; }"
            "QComboBox:focus { border-color: %8; }"
            // A disabled list must look it: the colours above hold for every state otherwise.
            "QComboBox:disabled { color: #6B7080; border-color: #2A2D38; }"
            "QComboBox::drop-down { border: none; width: 22px; }"
            "QComboBox::down-arrow { image: none; width: 0; height: 0; }"
            "QComboBox QAbstractItemView { color: %1; background: %7; border: 1px solid %3;"
            " selection-background-color: %8; outline: none; padding: 2px; }")
            .arg(CssColor(m_dwTextColor), CssColor(background), CssColor(border))
            .arg(m_nBorderRound)
            .arg(ToQString(font.family))
            .arg(font.size)
            .arg(CssColor(m_dwItemBkColor), CssColor(m_dwSelectedBkColor)));
}

QWidget* CComboUI::GetKeyWidget() const {
    return m_widget ? m_widget->Get() : nullptr;
}
