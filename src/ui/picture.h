#pragma once

#include <QString>

class QWidget;

namespace ui {

enum class PictureFormat { Png, Svg };

// Draws widget as it is laid out, on the window's white ground, into path:
// the one road of varnelle-analyze's --png and the window's Export Picture.
// The widget need not be shown. False, with why in error, when the picture
// cannot be had or written.
bool writePicture(QWidget& widget, PictureFormat format, const QString& path, QString* error);

// The format a name asks for by its suffix (.png or .svg, in any case), else
// chosen: "map.svg" typed under the PNG filter is an SVG picture.
PictureFormat pictureFormatFor(const QString& path, PictureFormat chosen);

} // namespace ui
