#include "pngrender.h"

#include "outputfile.h"

#include "domain/nest.h"
#include "model/rankselection.h"
#include "model/shared.h"
#include "ui/leafview.h"
#include "ui/look.h"
#include "ui/viewassembly.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSplitter>

#include <cstring>

namespace analyze {

bool wantsPicture(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            return false;
        if (std::strcmp(arg, "--png") == 0 || std::strncmp(arg, "--png=", 6) == 0)
            return true;
    }
    return false;
}

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[])
{
    if (!wantsPicture(argc, argv))
        return std::make_unique<QCoreApplication>(argc, argv);
    // No window ever shows, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

bool parseSize(const QString& text, QSize* size)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const int width = match.captured(1).toInt();
    const int height = match.captured(2).toInt();
    if (width < 1 || height < 1 || width > MaxPictureSide || height > MaxPictureSide)
        return false;
    *size = QSize(width, height);
    return true;
}

bool renderPng(const domain::Nest& nest, const QSize& size, bool byRank, int seenAtLeast, const QString& path,
    QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return fail(QStringLiteral("no widget application"));

    // Declared before the splitter, so that the views go first.
    ui::Look look;
    look.init(QFontMetrics(QApplication::font()));
    ui::Shared shared(nullptr);

    QSplitter splitter(Qt::Horizontal, nullptr);
    // The views inherit the window's white ground in the viewer.
    splitter.setStyleSheet(ui::WindowStyleSheet);
    const ui::AssembledViews views = ui::assembleViews(&look, &shared, &splitter);
    ui::rebuildLeaves(nest, shared, views.mLeafView);
    if (byRank)
        ui::selectByRank(shared);
    shared.setSeenAtLeast(seenAtLeast);

    // Never shown: render() polishes and lays out a hidden widget itself.
    splitter.resize(size);

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return fail(QStringLiteral("no memory for a %1x%2 picture").arg(size.width()).arg(size.height()));
    image.fill(Qt::white);
    // Views whose minimum sizes exceed a small picture are cut at its edges.
    splitter.render(&image);

    // Encoded before the file is touched: the encoder's own complaints about
    // a failed write would reach standard error, and a picture that cannot
    // be made leaves no file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArray("png"));
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return fail(writer.errorString());
    image = QImage();

    // A full disk or a failed write leaves what was there before (or
    // nothing), never half a picture.
    OutputFile file(path);
    if (!file.open())
        return fail(file.errorString());
    const qint64 written = file.device()->write(bytes);
    if (written != bytes.size()) {
        // A short write sets no error of its own.
        const QString why = written >= 0
            ? QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(bytes.size())
            : file.errorString();
        file.cancel();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace analyze
