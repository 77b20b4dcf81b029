#pragma once

// Logs of hostile shapes, made in code so that a test can make them small
// and a benchmark large: each shape has a maker taking counts, and ofSize()
// scales one to about a number of bytes. Every maker gives the same bytes for
// the same arguments. Qt Core only, so the benchmarks can use it too.

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

namespace shapes {

// One compact "down" event, with a comma before it unless it opens its object.
inline void addEvent(QByteArray& text, qint64 time, const QByteArray& key, qint64 x, qint64 y)
{
    if (!text.endsWith('{'))
        text += ',';
    text += "\"down\":[" + QByteArray::number(time) + ",\"" + key + "\"," + QByteArray::number(x) + ','
        + QByteArray::number(y) + ']';
}

// One recording in which key A alternates with `others` other keys chosen at
// random (A x A y A x ...), as a find-and-replace session does: a new
// distinct cycle at almost every start and length. 64,000 events over three
// keys make about 1.2 MB.
inline QByteArray alternation(int events, int others = 2, quint32 seed = 1)
{
    QRandomGenerator random(seed);
    QByteArray text = "{";
    text.reserve(events * 20 + 2);
    for (int i = 0; i < events; ++i) {
        if (i % 2 == 0) {
            addEvent(text, i, "A", 10, 10);
        } else {
            const int other = static_cast<int>(random.bounded(others));
            addEvent(text, i, 'x' + QByteArray::number(other), 40 + 30 * other, 10);
        }
    }
    return text + "}\n";
}

// The keys of the nested shapes, named once in a first recording without
// repeats (so without patterns), so that a nested log and its flat
// equivalent give their keys the same slots.
inline QByteArray rollCall(const QList<QByteArray>& keys)
{
    QByteArray text = "{";
    for (int i = 0; i < keys.size(); ++i)
        addEvent(text, i, keys[i], 10 + 20 * i, 10);
    return text + "}";
}

inline QList<QByteArray> nestedKeys()
{
    return {"A", "B", "C", "D", "E", "F"};
}

// The events of one nested shape's recording before (or after) its nested
// object: A and two other keys that change from round to round, in cycles
// that begin and end at A.
inline void addHalf(QByteArray& text, int round, bool after)
{
    const QList<QByteArray> keys = nestedKeys();
    const int others = static_cast<int>(keys.size()) - 1;
    const int first = 1 + (2 * round + (after ? 1 : 0)) % others;
    const int second = 1 + (first % others);
    addEvent(text, round, keys[0], 10, 10);
    addEvent(text, round, keys[first], 10 + 20 * first, 10);
    addEvent(text, round, keys[0], 10, 10);
    addEvent(text, round, keys[second], 10 + 20 * second, 10);
    addEvent(text, round, keys[0], 10, 10);
}

// `recordings` recordings that each carry a nested object amid their events,
// as a log with a "meta" member does:
// {"user":"m","down":...,"meta":{"os":"x"},"down":...}. With flat, the same
// log without the nested objects: what the nested one must read as.
inline QByteArray nestedMeta(int recordings, bool flat = false)
{
    QByteArray text = "[" + rollCall(nestedKeys());
    for (int r = 0; r < recordings; ++r) {
        text += ",\n{\"user\":\"m\"";
        addHalf(text, r, false);
        if (!flat)
            text += ",\"meta\":{\"os\":\"x\"}";
        addHalf(text, r, true);
        text += '}';
    }
    return text + "]\n";
}

// Objects nested `depth` deep, each with events before and after the one
// inside it. With flat, the same recordings one after another, innermost
// first, as they close.
inline QByteArray deepObjects(int depth, bool flat = false)
{
    QByteArray text = "[" + rollCall(nestedKeys());
    if (flat) {
        for (int level = depth - 1; level >= 0; --level) {
            text += ",\n{";
            addHalf(text, level, false);
            addHalf(text, level, true);
            text += '}';
        }
        return text + "]\n";
    }
    text += ",\n";
    for (int level = 0; level < depth; ++level) {
        text += '{';
        addHalf(text, level, false);
        text += ",\"in\":";
    }
    text += "{}";
    for (int level = depth - 1; level >= 0; --level) {
        addHalf(text, level, true);
        text += '}';
    }
    return text + "]\n";
}

// One recording with one object inside it: the outer recording resumes when
// the inner one closes. Read right, it gives A at slot 0 without patterns, B
// with the one pattern B > C > B, C with the one pattern C > D > C, and D
// without patterns.
inline QByteArray nestedExample()
{
    return "{\"down\": [0, \"A\", 1, 1], \"inner\": {\"down\": [0, \"B\", 2, 2], \"down\": [0, \"C\", 3, 3], "
           "\"down\": [0, \"B\", 2, 2]}, \"down\": [0, \"C\", 3, 3], \"down\": [0, \"D\", 4, 4], "
           "\"down\": [0, \"C\", 3, 3]}\n";
}

inline QByteArray knownKey(int i)
{
    return 'k' + QByteArray::number(i);
}

// A first recording that names `knownKeys` keys, then `recordings` tiny
// recordings (k x k) over keys from the top of that range, so each tiny one
// reaches a high key index. 4,000 over 200,000 keys make about 5 MB.
inline QByteArray tinyRecordings(int recordings, int knownKeys, quint32 seed = 1)
{
    QRandomGenerator random(seed);
    QByteArray text = "[{";
    text.reserve(knownKeys * 26 + recordings * 80);
    for (int i = 0; i < knownKeys; ++i)
        addEvent(text, i, knownKey(i), i % 1000, i / 1000);
    text += '}';
    const int top = std::max(1, knownKeys / 10);
    for (int r = 0; r < recordings; ++r) {
        const int a = knownKeys - 1 - static_cast<int>(random.bounded(top));
        const int b = knownKeys - 1 - static_cast<int>(random.bounded(top));
        text += ",\n{";
        addEvent(text, 0, knownKey(a), a % 1000, a / 1000);
        addEvent(text, 1, knownKey(b), b % 1000, b / 1000);
        addEvent(text, 2, knownKey(a), a % 1000, a / 1000);
        text += '}';
    }
    return text + "]\n";
}

// One recording that repeats a block of `period` distinct keys in a seeded
// order: every key recurs only at the period, so the search scans distance
// after distance until its budget ends. 200,000 events with a period of
// 3,000 make about 4.5 MB.
inline QByteArray periodic(int events, int period, quint32 seed = 1)
{
    QRandomGenerator random(seed);
    QList<int> block(period);
    for (int i = 0; i < period; ++i)
        block[i] = i;
    for (int i = period - 1; i > 0; --i)
        std::swap(block[i], block[static_cast<int>(random.bounded(i + 1))]);
    QByteArray text = "{";
    text.reserve(events * 24 + 2);
    for (int i = 0; i < events; ++i) {
        const int key = block[i % period];
        addEvent(text, i % 1000, 'p' + QByteArray::number(key), key % 100, key / 100);
    }
    return text + "}\n";
}

// `bytes` opening brackets or braces that never close.
inline QByteArray openRun(qint64 bytes, char opener)
{
    return QByteArray(bytes, opener);
}

// One recording of `keys` distinct keys on a grid. A million make about 36 MB.
inline QByteArray manyKeys(int keys)
{
    QByteArray text = "{";
    text.reserve(keys * 36LL);
    for (int i = 0; i < keys; ++i)
        addEvent(text, i, knownKey(i), i % 800, i / 800);
    return text + "}";
}

// `recordings` recordings of one event each, every one of a key not seen
// before: a million make about 36 MB.
inline QByteArray newKeyRecordings(int recordings)
{
    QByteArray text = "[";
    text.reserve(static_cast<qsizetype>(recordings) * 40 + 4);
    for (int r = 0; r < recordings; ++r) {
        text += r == 0 ? "{" : ",\n{";
        addEvent(text, r, knownKey(r), r % 800, r / 800 % 600);
        text += '}';
    }
    return text + "]\n";
}

// One recording of `count` events, each of a key of `bytes` letters.
inline QByteArray longKeys(int count, qsizetype bytes)
{
    QByteArray text = "{";
    text.reserve(count * (bytes + 40) + 2);
    for (int i = 0; i < count; ++i)
        addEvent(text, i, QByteArray(bytes, static_cast<char>('a' + i % 26)), i, 1);
    return text + "}\n";
}

// `recordings` recordings in each of which key A alternates with a new key
// at every other event (A k1 A k2 ...): every start and length makes a new
// distinct cycle through A, so the patterns span billions of steps over a
// few megabytes. 64,000 events a recording make about 1.8 MB each.
inline QByteArray cycleHeavy(int recordings, int events = 64000)
{
    QByteArray text = "[";
    text.reserve(static_cast<qsizetype>(recordings) * events * 30 + 4);
    for (int r = 0; r < recordings; ++r) {
        text += r == 0 ? "{" : ",\n{";
        for (int i = 0; i < events; ++i) {
            const int k = i / 2;
            if (i % 2 == 0)
                addEvent(text, i, "A", 10, 10);
            else
                addEvent(
                    text, i, 'k' + QByteArray::number(r) + '_' + QByteArray::number(k), k % 800, k / 800);
        }
        text += '}';
    }
    return text + "]\n";
}

// The shapes that ofSize() makes, by name; cycle-heavy, whose JSON document
// would list billions of steps, is made by name only for the paint rows.
inline QStringList names()
{
    return {"alternation", "nested-meta", "deep-objects", "tiny-recordings", "periodic", "open-brackets",
        "open-braces", "many-keys"};
}

// The shape called name at about `bytes` bytes (at most a fifth more), or an
// empty array for a name not in names(). The counts grow with the size in the
// proportions of the examples above.
inline QByteArray ofSize(const QString& name, qint64 bytes)
{
    // Makes the shape at a known count, then at the count that scales it to size.
    const auto scaled = [bytes](int sample, const auto& make) {
        const qint64 sampleBytes = make(sample).size();
        const qint64 count = std::max<qint64>(1, bytes * sample / std::max<qint64>(1, sampleBytes));
        return make(static_cast<int>(std::min<qint64>(count, 1 << 30)));
    };
    if (name == "alternation")
        return scaled(1000, [](int n) { return alternation(n); });
    if (name == "nested-meta")
        return scaled(100, [](int n) { return nestedMeta(n); });
    if (name == "deep-objects")
        return scaled(100, [](int n) { return deepObjects(n); });
    if (name == "tiny-recordings")
        return scaled(200, [](int n) { return tinyRecordings(n, 50 * n); });
    if (name == "periodic")
        return scaled(6000, [](int n) { return periodic(n, 3000); });
    if (name == "open-brackets")
        return openRun(bytes, '[');
    if (name == "open-braces")
        return openRun(bytes, '{');
    if (name == "many-keys")
        return scaled(1000, [](int n) { return manyKeys(n); });
    if (name == "cycle-heavy")
        return scaled(1, [](int n) { return cycleHeavy(n); });
    return QByteArray();
}

} // namespace shapes
