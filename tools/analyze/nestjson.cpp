#include "nestjson.h"

#include "jsonstream.h"

#include "domain/gesture.h"
#include "domain/nest.h"
#include "domain/pattern.h"

namespace analyze {

namespace {

void writeBranch(JsonStream& json, int index, const domain::Branch* branch)
{
    // A slot whose branch could not be made reads as an empty one.
    static const domain::Branch empty;
    const domain::Branch& b = branch ? *branch : empty;
    json.beginObject();
    json.key(u"gesture");
    const QString name = domain::gestureName(b.mGesture);
    if (name.isNull())
        json.value(b.mGesture);
    else
        json.value(name);
    json.key(u"index");
    json.value(index);
    json.key(u"key");
    json.value(QStringView(b.mKey));
    json.key(u"patterns");
    json.beginArray();
    for (const domain::Pattern& pattern : b.patterns()) {
        json.beginObject();
        json.key(u"count");
        json.value(pattern.mCount);
        json.key(u"steps");
        json.beginArray();
        for (const int step : pattern.steps())
            json.value(step);
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.key(u"rank");
    json.value(b.rank());
    // The rectangle's edges go out as doubles, in the shortest form that
    // reads back to the same value.
    const QRectF& r = b.mRect;
    json.key(u"rect");
    json.beginArray();
    json.value(r.left());
    json.value(r.top());
    json.value(r.width());
    json.value(r.height());
    json.endArray();
    json.key(u"weight");
    json.value(b.weight());
    json.endObject();
}

} // namespace

void writeNestJson(JsonStream& json, const QString& file, const domain::Nest& nest, const StopPlace* stopped)
{
    json.beginObject();
    json.key(u"branches");
    json.beginArray();
    for (int i = 0; i < nest.count(); ++i)
        writeBranch(json, i, nest.branch(i));
    json.endArray();
    json.key(u"file");
    json.value(QStringView(file));
    if (stopped) {
        json.key(u"stopped");
        json.beginObject();
        // Sorted as the rest: "column" before "line".
        json.key(u"column");
        json.value(stopped->mColumn);
        json.key(u"line");
        json.value(stopped->mLine);
        json.endObject();
    }
    json.endObject();
}

} // namespace analyze
