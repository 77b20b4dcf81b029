/*
 * Writes a nest as lines of text, each sent to the stream as UTF-8 once it is complete. Slots go
 * out in index order, a branch's patterns following its own line. Nothing is returned: the stream
 * keeps the first failure, both loops ask it before going on, and the caller has to ask it at the
 * end.
 */
#include "nesttext.h"

#include "keytext.h"
#include "outputstream.h"

#include "domain/gesture.h"
#include "domain/keytext.h"
#include "domain/nest.h"
#include "domain/pattern.h"

#include <QLocale>
#include <QStringList>

namespace analyze {
namespace {

QString gestureText(int gesture)
{
    // A gesture without a name is shown as its number, so the line still says what the slot held.
    const QString name = domain::gestureName(gesture);
    return name.isNull() ? QString::number(gesture) : name;
}

// The same shortest round-trip form as the JSON output.
QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

const char* stringModeName(json::StringMode mode)
{
    // Raw leaves the switch for the last return, which also answers for a value outside the
    // enumeration.
    switch (mode) {
    case json::StringMode::Escaped:
        return "escaped";
    case json::StringMode::Mixed:
        return "mixed";
    case json::StringMode::Raw:
        break;
    }
    return "raw";
}

void writeNestText(OutputStream& out, const domain::Nest& nest, json::StringMode mode)
{
    out.write(QByteArray("strings: ") + stringModeName(mode) + '\n');
    for (int i = 0; i < nest.count() && !out.failed(); ++i) {
        const domain::Branch* branch = nest.branch(i);
        if (!branch) {
            out.write(QStringLiteral("#%1 \"\" none at 0, 0 size 0 x 0, rank 0\n").arg(i).toUtf8());
            continue;
        }
        const QRectF& r = branch->mRect;
        // One arg() call fills all eight places in a single pass, so a key that itself contains
        // "%3" is printed as it is. Chained calls would put later values into it.
        out.write(QStringLiteral("#%1 \"%2\" %3 at %4, %5 size %6 x %7, rank %8\n")
                      .arg(QString::number(i), domain::printableKey(branch->mKey),
                          gestureText(branch->mGesture), number(r.left()), number(r.top()), number(r.width()),
                          number(r.height()), QString::number(branch->rank()))
                      .toUtf8());
        for (const domain::Pattern& pattern : branch->patterns()) {
            if (out.failed())
                break;
            QStringList keys;
            for (const int step : pattern.steps())
                keys += printableStep(nest, step);
            out.write(QStringLiteral("    count %1: %2\n")
                          .arg(QString::number(pattern.mCount), keys.join(" > "))
                          .toUtf8());
        }
    }
}

} // namespace analyze
