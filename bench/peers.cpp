/*
 * Runs two other JSON parsers over a log and times each from opening the file to the last event
 * extracted. RapidJSON pushes tokens into a handler that tracks where it is in the document, while
 * simdjson is pulled by a recursive walk. Both paths end in the same tally, whose text goes into
 * the sample beside the seconds and bytes, so their counts can be compared. A peer that is not
 * compiled in is replaced by a stub that returns false.
 */
#include "peers.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstring>
#include <string>

#ifdef VARNELLE_BENCH_RAPIDJSON
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>
#endif
#ifdef VARNELLE_BENCH_SIMDJSON
#include <simdjson.h>
#endif

namespace bench {
namespace {

// What every peer hands over per event, so no extraction is optimised away.
struct Events
{
    qint64 count = 0;
    double sum = 0;
    qint64 keyChars = 0;

    void add(const std::string& key, double x, double y)
    {
        // Key lengths are in UTF-8 bytes for both peers, so equal extractions give equal keychars:
        // the keys "ok" and "menu-1" make events=2 keychars=8.
        ++count;
        sum += x + y;
        keyChars += static_cast<qint64>(key.size());
    }
    QString text() const { return QStringLiteral("events=%1 keychars=%2").arg(count).arg(keyChars); }
};

// Only the peers that are installed call it; a build without them keeps it.
[[maybe_unused]] bool isEventName(const char* name, size_t length)
{
    // The length is compared first, so memcmp never reads past a short name; the name need not end
    // in a null. "download" has length 8 and is refused although it starts with "down".
    return (length == 4 && (std::memcmp(name, "down", 4) == 0 || std::memcmp(name, "menu", 4) == 0))
        || (length == 2 && std::memcmp(name, "up", 2) == 0);
}

} // namespace

#ifdef VARNELLE_BENCH_RAPIDJSON
namespace {

// A state machine over RapidJSON's callbacks. For "down":[5,"ok",10,20] Key sets mEventKey,
// StartArray sets depth 1 and position 0, 5 moves the position to 1, "ok" is kept as the key, 10
// and 20 become x and y, and EndArray adds the event and returns to depth 0. Each callback returns
// true because false would stop the parse.
class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler>
{
public:
    explicit Handler(Events* events)
        : mEvents(events)
    {
    }

    bool Key(const char* name, rapidjson::SizeType length, bool)
    {
        // Names inside an event are ignored: only at depth 0 can a name start a new one.
        mEventKey = mEventDepth == 0 && mInObject && isEventName(name, length);
        return true;
    }
    bool StartObject()
    {
        // Objects inside an event are counted too, so that EndObject and EndArray bring the depth
        // back to 1 before the event's own end.
        if (mEventDepth > 0)
            ++mEventDepth;
        mInObject = true;
        mEventKey = false;
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        if (mEventDepth > 0)
            --mEventDepth;
        mEventKey = false;
        return true;
    }
    bool StartArray()
    {
        if (mEventDepth > 0) {
            ++mEventDepth;
            ++mPosition;
        } else if (mEventKey) {
            mEventDepth = 1;
            mPosition = 0;
            // The last event's key and coordinates must go, or an event lacking them would be
            // added with old values.
            mKey.clear();
            mX = mY = 0;
        }
        mEventKey = false;
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        // Checked before the depth is lowered, since depth 1 here means the event's own array is
        // closing. An event whose second element was no string, or an empty one, has no key and is
        // not counted.
        if (mEventDepth == 1 && !mKey.empty())
            mEvents->add(mKey, mX, mY);
        if (mEventDepth > 0)
            --mEventDepth;
        return true;
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        // Tested before scalar() moves the position on. The text is copied because the reader owns
        // it only for the length of the call.
        if (mEventDepth == 1 && mPosition == 1)
            mKey.assign(text, length);
        return scalar();
    }
    // The reader picks a callback by the number's form and size, so each kind is overridden; one
    // left to the base class would reach Default, which moves the position but drops the
    // coordinate.
    bool Double(double value) { return number(value); }
    bool Int(int value) { return number(value); }
    bool Uint(unsigned value) { return number(value); }
    bool Int64(int64_t value) { return number(static_cast<double>(value)); }
    bool Uint64(uint64_t value) { return number(static_cast<double>(value)); }
    bool Default() { return scalar(); }

private:
    bool number(double value)
    {
        if (mEventDepth == 1) {
            if (mPosition == 2)
                mX = value;
            else if (mPosition == 3)
                mY = value;
        }
        return scalar();
    }
    bool scalar()
    {
        if (mEventDepth == 1)
            ++mPosition;
        // A scalar after an event name, as in "up":3, means no event array follows.
        mEventKey = false;
        return true;
    }

    Events* mEvents;
    std::string mKey;
    double mX = 0;
    double mY = 0;
    int mEventDepth = 0; // 1 inside an event array, more inside arrays in it
    int mPosition = 0;
    bool mEventKey = false; // the member name just read names an event
    bool mInObject = false;
};

} // namespace

bool rapidJsonSax(const QString& path, Sample* sample)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    sample->bytes = bytes.size();
    Events events;
    Handler handler(&events);
    rapidjson::Reader reader;
    // StringStream reads up to a null, which QByteArray keeps after its data.
    rapidjson::StringStream stream(bytes.constData());
    const bool ok = !reader.Parse(stream, handler).IsError();
    sample->seconds = timer.nsecsElapsed() / 1e9;
    // A parse error still makes a sample, marked ok=0, with the events met before it; only a file
    // that does not open returns false.
    sample->extra = events.text() + QStringLiteral(" ok=%1").arg(ok ? 1 : 0);
    return true;
}
#else
bool rapidJsonSax(const QString&, Sample*)
{
    return false;
}
#endif

#ifdef VARNELLE_BENCH_SIMDJSON
namespace {

using namespace simdjson;

void walk(ondemand::value value, Events* events, std::string* key);

void event(ondemand::array array, Events* events, std::string* key)
{
    // One string serves every event and keeps its allocation; it is cleared so that an event
    // without a key is not added under the one before.
    key->clear();
    double x = 0;
    double y = 0;
    int position = 0;
    for (auto element : array) {
        ondemand::value value;
        if (element.get(value))
            return;
        if (position == 1) {
            std::string_view text;
            if (value.type() == ondemand::json_type::string && !value.get_string().get(text))
                key->assign(text.data(), text.size());
        } else if (position == 2 || position == 3) {
            double number;
            if (value.type() == ondemand::json_type::number && !value.get_double().get(number))
                (position == 2 ? x : y) = number;
        }
        ++position;
    }
    if (!key->empty())
        events->add(*key, x, y);
}

void walk(ondemand::value value, Events* events, std::string* key)
{
    ondemand::json_type type;
    if (value.type().get(type))
        return;
    if (type == ondemand::json_type::object) {
        ondemand::object object;
        if (value.get_object().get(object))
            return;
        for (auto field : object) {
            std::string_view name;
            if (field.unescaped_key().get(name))
                return;
            ondemand::value member = field.value();
            ondemand::json_type memberType;
            if (member.type().get(memberType))
                return;
            // An event's array goes to event() and is not walked, so names nested in it start no
            // events, as in the RapidJSON handler.
            if (memberType == ondemand::json_type::array && isEventName(name.data(), name.size())) {
                ondemand::array array;
                if (!member.get_array().get(array))
                    event(array, events, key);
            } else if (memberType == ondemand::json_type::object
                || memberType == ondemand::json_type::array) {
                walk(member, events, key);
            }
        }
    } else if (type == ondemand::json_type::array) {
        ondemand::array array;
        if (value.get_array().get(array))
            return;
        // An array not named as an event is searched in turn, since objects holding events may lie
        // in it.
        for (auto element : array) {
            ondemand::value inner;
            if (element.get(inner))
                return;
            walk(inner, events, key);
        }
    }
}

} // namespace

bool simdjsonOnDemand(const QString& path, Sample* sample)
{
    QElapsedTimer timer;
    timer.start();
    // The document points into both this text and the parser, so all three must live until the
    // walk is done. The load adds the padding simdjson needs to read past the end.
    padded_string json;
    if (padded_string::load(QFile::encodeName(path).toStdString()).get(json))
        return false;
    sample->bytes = static_cast<qint64>(json.size());
    Events events;
    std::string key;
    ondemand::parser parser;
    ondemand::document document;
    bool ok = !parser.iterate(json).get(document);
    ondemand::value top;
    if (ok && !document.get_value().get(top))
        walk(top, &events, &key);
    else
        ok = false;
    sample->seconds = timer.nsecsElapsed() / 1e9;
    sample->extra = events.text() + QStringLiteral(" ok=%1").arg(ok ? 1 : 0);
    return true;
}
#else
bool simdjsonOnDemand(const QString&, Sample*)
{
    return false;
}
#endif

} // namespace bench
