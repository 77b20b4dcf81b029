#pragma once

// The grey curves of the leaf view, drawn once into an image and blitted at
// every paint. A large log gives thousands of distinct segments whose
// antialiased strokes take far longer to draw than a frame, so worker
// threads draw them side by side, each into its own band of rows of the one
// image: every worker paints over the whole image's geometry, clipped to its
// band, so the strokes come out exactly as one painter would draw them.
// Workers see only plain copies of the curves.

#include "model/leafviewgeometry.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <vector>

class QPainter;

namespace ui {

class CurveLayer
{
public:
    void clear();
    bool isValid() const { return !mImage.isNull(); }
    // Whether the layer was drawn for a target of this size and ratio.
    bool matches(const QSize& pixels, qreal ratio) const;

    // Draws every curve, stroked with a one-pixel pen of color, into a fresh
    // layer of pixels device pixels at ratio. bands 0 lets the layer choose.
    // False when the image cannot be had; the layer is then invalid.
    bool draw(const QSize& pixels, qreal ratio, const std::vector<Curve>& curves, const QColor& color,
        int bands = 0);

    // Blits the layer at the painter's origin.
    void paint(QPainter& painter) const;
    // Its pixels, premultiplied, at the ratio it was drawn for.
    const QImage& image() const { return mImage; }

private:
    QImage mImage;
    QSize mPixels;
    qreal mRatio = 1;
};

} // namespace ui
