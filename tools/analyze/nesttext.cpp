#include "nesttext.h"

#include "gesturename.h"

#include "domain/nest.h"
#include "domain/pattern.h"

#include <QLocale>

namespace analyze {
namespace {

QString gestureText(int gesture)
{
    const QString name = gestureName(gesture);
    return name.isNull() ? QString::number(gesture) : name;
}

// The same shortest round-trip form as the JSON output.
QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Keys are free text; control characters would break the one-line-per-item
// layout, so they are written as escapes.
QString printable(const QString& key)
{
    QString out;
    out.reserve(key.size());
    for (QChar c : key) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

QString stepName(const domain::Nest& nest, int index)
{
    const domain::Branch* branch = nest.branch(index);
    if (!branch || !branch->hasKey())
        return QStringLiteral("#%1").arg(index);
    return printable(branch->mKey);
}

} // namespace

QString nestToText(const domain::Nest& nest)
{
    QString text;
    for (int i = 0; i < nest.count(); ++i) {
        const domain::Branch* branch = nest.branch(i);
        if (!branch) {
            text += QStringLiteral("#%1 \"\" none at 0, 0 size 0 x 0, rank 0\n").arg(i);
            continue;
        }
        const QRectF& r = branch->mRect;
        text += QStringLiteral("#%1 \"%2\" %3 at %4, %5 size %6 x %7, rank %8\n")
                    .arg(QString::number(i), printable(branch->mKey), gestureText(branch->mGesture),
                        number(r.left()), number(r.top()), number(r.width()), number(r.height()),
                        QString::number(branch->rank()));
        for (const domain::Pattern& pattern : branch->patterns()) {
            QStringList keys;
            for (const int step : pattern.steps())
                keys += stepName(nest, step);
            text += QStringLiteral("    count %1: %2\n")
                        .arg(QString::number(pattern.mCount), keys.join(" > "));
        }
    }
    return text;
}

} // namespace analyze
