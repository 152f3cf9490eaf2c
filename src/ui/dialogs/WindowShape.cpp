/*
 * Masks a widget to its full rectangle minus a hole. The mask is computed from the widget's size
 * at the time of the call, so a resize needs a new cut.
 */
#include "ui/dialogs/WindowShape.h"

#include "ui/toolkit/CWindowWnd.h"

#include <QRegion>
#include <QWidget>

void CutWindowShape(CWindowWnd& window, const RECT& hole) {
    QWidget* widget = window.GetWidget();
    if (widget == nullptr) {
        return;
    }
    const QRect cut(hole.left, hole.top, hole.right - hole.left, hole.bottom - hole.top);
    if (cut.isEmpty()) {
        widget->clearMask();
        return;
    }
    widget->setMask(QRegion(widget->rect()).subtracted(QRegion(cut)));
}
