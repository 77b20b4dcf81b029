#include "ui/picture.h"

#include "domain/outputfile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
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

// A full disk or a failed write leaves what was there before (or nothing),
// never half a picture.
bool writeWhole(const QByteArray& bytes, const QString& path, QString* error)
{
    domain::OutputFile file(path);
    if (!file.open())
        return fail(error, file.errorString());
    const qint64 written = file.device()->write(bytes);
    if (written != bytes.size()) {
        // A short write sets no error of its own.
        const QString why = written >= 0
            ? QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(bytes.size())
            : file.errorString();
        file.cancel();
        return fail(error, why);
    }
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

// Encoded before the file is touched: the encoder's own complaints about a
// failed write would reach standard error, and a picture that cannot be made
// leaves no file.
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
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArray("png"));
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return fail(error, writer.errorString());
    image = QImage();
    return writeWhole(bytes, path, error);
}

bool writeSvg(QWidget& widget, const QString& path, QString* error)
{
    const QSize size = widget.size();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("Varnelle"));
    QPainter painter;
    if (!painter.begin(&svg))
        return fail(error, QStringLiteral("cannot draw the picture"));
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    widget.render(&painter);
    painter.end();
    return writeWhole(bytes, path, error);
}

} // namespace

bool writePicture(QWidget& widget, PictureFormat format, const QString& path, QString* error)
{
    return format == PictureFormat::Svg ? writeSvg(widget, path, error) : writePng(widget, path, error);
}

PictureFormat pictureFormatFor(const QString& path, PictureFormat chosen)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0)
        return PictureFormat::Svg;
    if (suffix.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0)
        return PictureFormat::Png;
    return chosen;
}

} // namespace ui
