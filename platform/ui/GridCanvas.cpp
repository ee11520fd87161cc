/*
 * Paints cell backgrounds and colour-keyed images through a borrowed painter.
 */
#include "platform/ui/GridCanvas.h"

#include <QPainter>

namespace ui {

GridCanvas::GridCanvas(QPainter *painter, const QColor &background) : painter_(painter), brush_(background) {}

void GridCanvas::FillRect(const QRect &rect)
{
    painter_->fillRect(rect, brush_);
}

void GridCanvas::BrushCopy(const QRect &dest, const QImage &image, const QRect &source, const QColor &transparent)
{
    const QRect part = source.intersected(image.rect());
    if (part.isEmpty())
        return;
    // Works on a 32-bit copy, so pixels can be compared as QRgb values and the caller's image
    // stays unchanged. The comparison ignores alpha.
    QImage copy = image.copy(part).convertToFormat(QImage::Format_ARGB32);
    const QRgb key = transparent.rgb() & 0xFFFFFF;
    const QRgb fill = brush_.color().rgba();
    for (int y = 0; y < copy.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = fill;
    }
    // Keeps a clipped part in its place: a source starting at x = -2 is cut to 0, so it is drawn 2
    // pixels right of dest's left edge.
    const QPoint offset = part.topLeft() - source.topLeft();
    const QRect target(dest.topLeft() + offset, part.size());
    painter_->save();
    painter_->setClipRect(dest);
    painter_->drawImage(target.topLeft(), copy);
    painter_->restore();
}

} // namespace ui
