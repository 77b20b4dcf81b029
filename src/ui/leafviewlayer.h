#pragma once

// The grey curves of the leaf view, drawn once into an image and blitted at
// every paint. A large log gives thousands of distinct segments whose
// antialiased strokes take far longer to draw than the frame they appear
// in, so the image is cut into horizontal bands that are drawn side by side
// on worker threads. Workers see only plain copies of the curves.

#include "ui/leafviewgeometry.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>

#include <vector>

class QPainter;

namespace ui {

class CurveLayer
{
public:
    void clear();
    bool isValid() const { return mValid; }
    // Whether the layer was drawn for a target of this size and ratio.
    bool matches(const QSize& pixels, qreal ratio) const;

    // Draws every curve, stroked with a one-pixel pen of color, into a fresh
    // layer of pixels device pixels at ratio. bands 0 lets the layer choose.
    // False when the images cannot be had; the layer is then invalid.
    bool draw(const QSize& pixels, qreal ratio, const std::vector<Curve>& curves, const QColor& color,
        int bands = 0);

    // Blits the layer at the painter's origin.
    void paint(QPainter& painter) const;

private:
    struct Band
    {
        int mTop; // device pixels
        QImage mImage;
    };

    std::vector<Band> mBands;
    QSize mPixels;
    qreal mRatio = 1;
    bool mValid = false;
};

} // namespace ui
