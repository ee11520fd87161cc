#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QRect>

class QPainter;

namespace ui {

// The drawing surface handed to a grid's cell-painting handler. Its brush is the background the
// default painting chose for the cell (selection colour for the focused cell, grid colour else).
class GridCanvas {
public:
    GridCanvas(QPainter *painter, const QColor &background);

    const QBrush &Brush() const { return brush_; }
    void FillRect(const QRect &rect);
    // Copies `source` of `image` to `dest` unscaled; pixels of the transparent colour take the
    // brush colour. Parts of `source` outside the image are left as they are on the canvas.
    void BrushCopy(const QRect &dest, const QImage &image, const QRect &source, const QColor &transparent);

private:
    QPainter *painter_;
    QBrush brush_;
};

} // namespace ui
