#include "nestjson.h"

#include "gesturename.h"

#include "domain/nest.h"
#include "domain/pattern.h"

#include <QJsonArray>

namespace analyze {

QJsonValue gestureValue(int gesture)
{
    const QString name = gestureName(gesture);
    return name.isNull() ? QJsonValue(gesture) : QJsonValue(name);
}

namespace {

QJsonObject branchToJson(int index, const domain::Branch* branch)
{
    // A slot whose branch could not be made reads as an empty one.
    static const domain::Branch empty;
    const domain::Branch& b = branch ? *branch : empty;
    const QRectF& r = b.mRect;
    QJsonArray patterns;
    for (const domain::Pattern& pattern : b.patterns()) {
        QJsonArray steps;
        for (const int step : pattern.steps())
            steps.append(step);
        patterns.append(QJsonObject{{"steps", steps}, {"count", pattern.mCount}});
    }
    // The rectangle's doubles go out as doubles, which Qt writes in the
    // shortest form that reads back to the same value.
    return QJsonObject{
        {"index", index},
        {"key", b.mKey.isNull() ? QString("") : b.mKey},
        {"gesture", gestureValue(b.mGesture)},
        {"rect", QJsonArray{r.left(), r.top(), r.width(), r.height()}},
        {"rank", b.rank()},
        {"weight", b.weight()},
        {"patterns", patterns},
    };
}

} // namespace

QJsonObject nestToJson(const QString& file, const domain::Nest& nest)
{
    QJsonArray branches;
    for (int i = 0; i < nest.count(); ++i)
        branches.append(branchToJson(i, nest.branch(i)));
    return QJsonObject{{"file", file}, {"branches", branches}};
}

} // namespace analyze
