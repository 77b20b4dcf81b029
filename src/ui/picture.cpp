#include "ui/picture.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgGenerator>
#include <QWidget>

namespace ui {

namespace {

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

bool writePng(QWidget& widget, const QString& path, QString* error)
{
    const QSize size = widget.size();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return fail(
            error, QStringLiteral("no memory for a %1x%2 picture").arg(size.width()).arg(size.height()));
    image.fill(Qt::white);
    // Views whose minimum sizes exceed a small picture are cut at its edges.
    widget.render(&image);
    QImageWriter writer(path, QByteArray("png"));
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return fail(error, writer.errorString());
    return true;
}

bool writeSvg(QWidget& widget, const QString& path, QString* error)
{
    // The generator says nothing of a file it cannot write.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(error, file.errorString());
    const QSize size = widget.size();
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("Varnelle"));
    QPainter painter;
    if (!painter.begin(&svg))
        return fail(error, QStringLiteral("cannot draw the picture"));
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    widget.render(&painter);
    painter.end();
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail(error, file.errorString());
    return true;
}

} // namespace

bool writePicture(QWidget& widget, PictureFormat format, const QString& path, QString* error)
{
    return format == PictureFormat::Svg ? writeSvg(widget, path, error) : writePng(widget, path, error);
}

} // namespace ui
