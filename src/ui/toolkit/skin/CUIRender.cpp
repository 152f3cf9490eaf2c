/*
 * Draws the controls' fills, borders, images and text with the QPainter of one paint. Images come
 * from a process-wide cache keyed by file name, filled on first use through the skin source.
 * Methods that change the pen, opacity or hints save and restore the painter around their work, so
 * nothing leaks into the next call; Clip is the exception and stays in force until Restore.
 */
#include "ui/toolkit/skin/CUIRender.h"

#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/skin/ImageDescription.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <map>
#include <qdrawutil.h>

namespace {

std::map<std::u16string, QPixmap>& ImageCache() {
    static std::map<std::u16string, QPixmap> cache;
    return cache;
}

// A file that cannot be loaded is remembered as a null pixmap, so it is not read again.
const QPixmap& SkinImage(const std::u16string& file) {
    auto& cache = ImageCache();
    auto it = cache.find(file);
    if (it == cache.end()) {
        QPixmap pixmap;
        std::string bytes;
        if (CPaintManagerUI::LoadSkinFile(file, bytes)) {
            pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                static_cast<uint>(bytes.size()));
        }
        it = cache.emplace(file, pixmap).first;
    }
    // The reference points into the map: adding other images leaves it valid, ClearSkinImageCache
    // does not.
    return it->second;
}

// QRect takes a width and height, not the right and bottom edges: {10, 20, 110, 50} becomes 100 by
// 30 at (10, 20).
QRect ToQRect(const RECT& rc) {
    return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

// The highest byte is alpha: 0x80FF0000 is red at alpha 128.
QColor ToQColor(DWORD argb) {
    return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

} // namespace

void ClearSkinImageCache() {
    ImageCache().clear();
}

void CUIRender::FillRect(const RECT& rc, DWORD argb, int round) {
    if (round <= 0) {
        m_painter.fillRect(ToQRect(rc), ToQColor(argb));
        return;
    }
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(ToQRect(rc)), round, round);
    m_painter.fillPath(path, ToQColor(argb));
    m_painter.restore();
}

void CUIRender::DrawBorder(const RECT& rc, DWORD argb, int size, int round) {
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, round > 0);
    QPen pen(ToQColor(argb));
    pen.setWidth(size);
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so the box shrinks by half its width to keep the border
    // inside rc: a size of 2 moves each edge in by 1.
    const qreal half = size / 2.0;
    QRectF box = QRectF(ToQRect(rc)).adjusted(half, half, -half, -half);
    if (round > 0) {
        m_painter.drawRoundedRect(box, round, round);
    } else {
        m_painter.drawRect(box);
    }
    m_painter.restore();
}

bool CUIRender::DrawImage(const RECT& item, const std::u16string& description) {
    std::optional<ImageDescription> image = ImageDescription::Parse(description);
    if (!image) {
        return false;
    }
    const QPixmap& pixmap = SkinImage(image->file);
    if (pixmap.isNull()) {
        return false;
    }
    QRect source = image->source ? ToQRect(*image->source) : pixmap.rect();
    QRect target = ToQRect(item);
    // dest is relative to the item's corner: with the item at left 100, a dest left of 5 draws at
    // 105.
    if (image->dest) {
        target = ToQRect(*image->dest).translated(item.left, item.top);
    }
    m_painter.save();
    m_painter.setOpacity(image->fade / 255.0);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const RECT& c = image->corner;
    // Any nonzero corner selects nine-part drawing: the corners keep their size while the edges
    // and middle stretch to fill the target.
    if (c.left != 0 || c.top != 0 || c.right != 0 || c.bottom != 0) {
        const QMargins margins(c.left, c.top, c.right, c.bottom);
        qDrawBorderPixmap(&m_painter, target, margins, pixmap, source, margins);
    } else {
        m_painter.drawPixmap(target, pixmap, source);
    }
    m_painter.restore();
    return true;
}

void CUIRender::DrawText(const RECT& rc, const std::u16string& text, DWORD argb, int font,
                         UINT style) {
    const UIFont spec = m_manager.GetFont(font);
    QFont qfont(QString::fromStdU16String(spec.family));
    qfont.setPixelSize(spec.size);
    qfont.setBold(spec.bold);
    // Centre wins when both DT_CENTER and DT_RIGHT are set, and DT_VCENTER likewise wins over
    // DT_BOTTOM.
    int flags = (style & DT_CENTER)  ? Qt::AlignHCenter
                : (style & DT_RIGHT) ? Qt::AlignRight
                                     : Qt::AlignLeft;
    flags |= (style & DT_VCENTER)  ? Qt::AlignVCenter
             : (style & DT_BOTTOM) ? Qt::AlignBottom
                                   : Qt::AlignTop;
    if (style & DT_WORDBREAK) {
        flags |= Qt::TextWordWrap;
    }
    if (style & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
    }
    const QRect box = ToQRect(rc);
    QString shown = QString::fromStdU16String(text);
    // Text is shortened to the box width only when it is single-line; DT_END_ELLIPSIS alone does
    // nothing.
    if ((style & DT_END_ELLIPSIS) && (style & DT_SINGLELINE)) {
        shown = QFontMetrics(qfont).elidedText(shown, Qt::ElideRight, box.width());
    }
    m_painter.save();
    m_painter.setFont(qfont);
    m_painter.setPen(ToQColor(argb));
    m_painter.drawText(box, flags, shown);
    m_painter.restore();
}

// Leaves a saved painter state behind, so each call needs one matching Restore. Nested clips
// intersect: an inner one can only narrow the outer.
void CUIRender::Clip(const RECT& rc) {
    m_painter.save();
    m_painter.setClipRect(ToQRect(rc), Qt::IntersectClip);
}

void CUIRender::Restore() {
    m_painter.restore();
}
