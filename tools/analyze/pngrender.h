#pragma once

#include <QSize>
#include <QString>

#include <memory>

class QCoreApplication;

namespace domain {
class Nest;
}

namespace analyze {

// The picture's size when --size is not given.
inline constexpr QSize DefaultPictureSize(900, 600);
// Largest width and height --size takes: the picture alone holds width x
// height x 4 bytes, 1 GiB at this size on both sides.
inline constexpr int MaxPictureSide = 16384;

// Whether the command line asks for a picture. Looked at before any
// application exists, since only a picture needs the widget machinery.
bool wantsPicture(int argc, char* argv[]);

// A QApplication on the offscreen platform (unless the environment names
// another) when a picture is wanted, a plain core application otherwise.
// argc must outlive the application.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[]);

// "WIDTHxHEIGHT", both whole numbers from 1 to MaxPictureSide.
bool parseSize(const QString& text, QSize* size);

// Draws the viewer's views (left panel and leaf view side by side) over
// nest, at size, after "By Rank" when byRank is set, with the grey curves of
// routines seen fewer than seenAtLeast times left out, with the keys' names
// when labels is set, and saves them to path as PNG. Needs the QApplication
// of makeApplication. Touches no settings.
bool renderPng(const domain::Nest& nest, const QSize& size, bool byRank, int seenAtLeast, bool labels,
    const QString& path, QString* error);

} // namespace analyze
