#pragma once

// Counting colours in a picture, for tests of what is drawn.

#include <QImage>
#include <QRgb>

// Pixels of colour, alpha left out.
inline int countPixels(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
                ++count;
        }
    }
    return count;
}
