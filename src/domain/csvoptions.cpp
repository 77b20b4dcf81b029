/*
 * Turns the reading options into text and back, as a URL query and in the command line's forms.
 * The shape and preset parsers search by calling the naming functions, so both directions share
 * one spelling. toQuery writes just what differs from the defaults, so fromQuery starts by
 * resetting the object, while parseMap changes just the columns it is given. fromQuery and
 * parseMap can both fail with part of the text already applied.
 */
#include "domain/csvoptions.h"

#include <QUrl>
#include <QUrlQuery>

namespace domain {

// The preset, the gap and the force flag do not count as a mapping. One mapped column makes
// CsvPlan::build override even a shape chosen explicitly.
bool CsvOptions::hasMapping() const
{
    return !mRecording.isEmpty() || !mTime.isEmpty() || !mKey.isEmpty() || !mX.isEmpty() || !mY.isEmpty()
        || !mGesture.isEmpty();
}

// A field added to the struct has to be added here too, or two differing sets compare equal. Key
// columns compare in order: a+b is not b+a.
bool CsvOptions::operator==(const CsvOptions& other) const
{
    return mShape == other.mShape && mPreset == other.mPreset && mRecording == other.mRecording
        && mTime == other.mTime && mKey == other.mKey && mX == other.mX && mY == other.mY
        && mGesture == other.mGesture && mGapMs == other.mGapMs && mForce == other.mForce;
}

QString CsvOptions::shapeName(CsvShape shape)
{
    switch (shape) {
    case CsvShape::Action:
        return QStringLiteral("action");
    case CsvShape::EventLog:
        return QStringLiteral("eventlog");
    case CsvShape::Window:
        return QStringLiteral("window");
    case CsvShape::Generic:
        return QStringLiteral("generic");
    case CsvShape::Auto:
        break;
    }
    return QStringLiteral("auto");
}

QString CsvOptions::presetName(KeyPreset preset)
{
    switch (preset) {
    case KeyPreset::Action:
        return QStringLiteral("action");
    case KeyPreset::Element:
        return QStringLiteral("element");
    case KeyPreset::ElementAction:
        return QStringLiteral("element+action");
    case KeyPreset::Default:
        break;
    }
    return QStringLiteral("default");
}

bool CsvOptions::parseShape(const QString& text, CsvShape* shape)
{
    // Names match exactly and with case, so "Window" is refused. On failure *shape keeps its
    // value, which is how fromQuery leaves the default in place.
    for (const CsvShape s :
        {CsvShape::Auto, CsvShape::Action, CsvShape::EventLog, CsvShape::Window, CsvShape::Generic}) {
        if (text == shapeName(s)) {
            *shape = s;
            return true;
        }
    }
    return false;
}

bool CsvOptions::parsePreset(const QString& text, KeyPreset* preset)
{
    for (const KeyPreset p :
        {KeyPreset::Default, KeyPreset::Action, KeyPreset::Element, KeyPreset::ElementAction}) {
        if (text == presetName(p)) {
            *preset = p;
            return true;
        }
    }
    return false;
}

bool CsvOptions::parseMap(const QString& text, QString* error)
{
    // Empty pairs are skipped, so an empty text succeeds without changes. Pairs take effect as
    // they are read: in "time=T,foo=B" mTime is already T when foo is refused.
    for (const QString& pair : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The first equals sign divides the pair, so a header may contain one itself: "x=a=b" maps
        // x to "a=b".
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString name = pair.left(eq).trimmed();
        const QString column = eq < 0 ? QString() : pair.mid(eq + 1).trimmed();
        if (eq < 0 || column.isEmpty()) {
            *error = QStringLiteral("%1: give NAME=COLUMN").arg(pair);
            return false;
        }
        if (name == QLatin1String("recording")) {
            mRecording = column;
        } else if (name == QLatin1String("time")) {
            mTime = column;
        } else if (name == QLatin1String("key")) {
            // Cleared first so that a second key pair replaces the first instead of extending it.
            mKey.clear();
            for (const QString& part : column.split(QLatin1Char('+'), Qt::SkipEmptyParts))
                mKey << part.trimmed();
        } else if (name == QLatin1String("x")) {
            mX = column;
        } else if (name == QLatin1String("y")) {
            mY = column;
        } else if (name == QLatin1String("gesture")) {
            mGesture = column;
        } else {
            *error = QStringLiteral("%1: the names are recording, time, key, x, y and gesture").arg(name);
            return false;
        }
    }
    return true;
}

namespace {

// Values go in percent-encoded, a plus sign too: a query's reader may take
// a plain one for a space.
class Query
{
public:
    void add(const QString& name, const QString& value)
    {
        // A header such as "a&b" goes in as "a%26b", so its ampersand cannot be read as the end of
        // the item.
        mQuery.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    QString toString() const { return mQuery.toString(QUrl::FullyEncoded); }

private:
    QUrlQuery mQuery;
};

} // namespace

QString CsvOptions::toQuery() const
{
    Query query;
    if (mShape != CsvShape::Auto)
        query.add(QStringLiteral("format"), shapeName(mShape));
    if (mPreset != KeyPreset::Default)
        query.add(QStringLiteral("preset"), presetName(mPreset));
    const auto add = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            query.add(QLatin1String(name), value);
    };
    add("recording", mRecording);
    add("time", mTime);
    add("key", mKey.join(QLatin1Char('+')));
    add("x", mX);
    add("y", mY);
    add("gesture", mGesture);
    // The query counts in seconds, the field in milliseconds: 600000 becomes gap=600. A gap of 0
    // differs from the default and so is written.
    if (mGapMs != DefaultGapMs)
        query.add(QStringLiteral("gap"), QString::number(mGapMs / 1000));
    if (mForce)
        query.add(QStringLiteral("csv"), QStringLiteral("1"));
    return query.toString();
}

bool CsvOptions::fromQuery(const QString& text)
{
    *this = CsvOptions();
    bool ok = true;
    const QUrlQuery query(text);
    // Items apply in order, so a repeated name ends with its last value. A name not listed here is
    // passed over and does not affect the result.
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        const QString& name = item.first;
        const QString& value = item.second;
        if (name == QLatin1String("format")) {
            // The parser stands before "&& ok" so that it still runs after an earlier item has
            // failed.
            ok = parseShape(value, &mShape) && ok;
        } else if (name == QLatin1String("preset")) {
            ok = parsePreset(value, &mPreset) && ok;
        } else if (name == QLatin1String("gap")) {
            bool number = false;
            const qint64 seconds = value.toLongLong(&number);
            // The upper bound keeps the product within qint64: 2^40 seconds times 1000 is about
            // 1.1e15, far below 9.2e18.
            if (number && seconds >= 0 && seconds < qint64(1) << 40)
                mGapMs = seconds * 1000;
            else
                ok = false;
        } else if (name == QLatin1String("csv")) {
            mForce = value == QLatin1String("1");
        } else if (name == QLatin1String("recording")) {
            mRecording = value;
        } else if (name == QLatin1String("time")) {
            mTime = value;
        } else if (name == QLatin1String("key")) {
            mKey = value.split(QLatin1Char('+'), Qt::SkipEmptyParts);
        } else if (name == QLatin1String("x")) {
            mX = value;
        } else if (name == QLatin1String("y")) {
            mY = value;
        } else if (name == QLatin1String("gesture")) {
            mGesture = value;
        }
    }
    return ok;
}

} // namespace domain
