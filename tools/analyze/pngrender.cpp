/*
 * Draws a nest to a PNG file by building the viewer's widgets in a splitter that stays hidden. The
 * kind of application is settled first, from the raw arguments, because widgets need a
 * QApplication and the other outputs do not. renderPng() later checks that this kind exists before
 * it touches a font or a widget.
 */
#include "pngrender.h"

#include "domain/nest.h"
#include "model/rankselection.h"
#include "model/shared.h"
#include "ui/leafview.h"
#include "ui/look.h"
#include "ui/picture.h"
#include "ui/viewassembly.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QSplitter>

#include <cstring>

namespace analyze {

bool wantsPicture(int argc, char* argv[])
{
    // Scanning stops at "--", after which arguments are no longer options. Both spellings count,
    // "--png FILE" and "--png=FILE", but a longer name such as "--pngs" does not.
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
    // The platform is chosen while QApplication is constructed, so the variable has to be set
    // before that.
    if (!wantsPicture(argc, argv))
        return std::make_unique<QCoreApplication>(argc, argv);
    // No window ever shows, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

bool parseSize(const QString& text, QSize* size)
{
    // Five digits at most keep toInt() from overflowing. "0x600" and "16385x10" match the pattern
    // and are refused by the range check below; *size is written only on success.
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

bool renderPng(const domain::Nest& nest, const QSize& size, bool byRank, int seenAtLeast, bool labels,
    const QString& path, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The cast gives null both without an application and with a plain QCoreApplication.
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

    views.mLeafView->setLabelsShown(labels);

    // Never shown: render() polishes and lays out a hidden widget itself.
    splitter.resize(size);
    return ui::writePicture(splitter, ui::PictureFormat::Png, path, error);
}

} // namespace analyze
