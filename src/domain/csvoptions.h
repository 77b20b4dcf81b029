#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace domain {

// The kinds of CSV log the reader knows by their header.
enum class CsvShape {
    Auto, // told by the header
    Action, // action loggers: timeStamp, userID, targetApp, eventType, target.*
    EventLog, // process-mining event logs: case:concept:name, concept:name, application
    Window, // window trackers: App, Title, Begin
    Generic, // any header, its columns mapped by the user or by plain names
};

// Which parts of a row make its key, where the shape has several.
enum class KeyPreset {
    Default, // the shape's own: element+action, or the window's title
    Action, // the application and what was done; a window tracker's application alone
    Element, // the application and the target
    ElementAction, // the application, what was done and the target
};

// How a CSV log is read: what the user chose, or nothing for the defaults.
struct CsvOptions
{
    CsvShape mShape = CsvShape::Auto;
    KeyPreset mPreset = KeyPreset::Default;
    // Columns of a generic log by header name (or 1-based number); empty:
    // not mapped. Mapping any of them reads the log as generic.
    QString mRecording;
    QString mTime;
    QStringList mKey; // joined in this order
    QString mX;
    QString mY;
    QString mGesture;
    // Without a recording column, a pause longer than this starts a new
    // recording; 0 never splits. Hours, not minutes: a lunch break or a
    // long read inside one piece of work must not cut it in two.
    qint64 mGapMs = DefaultGapMs;
    // Read as CSV whatever the name and the first bytes say.
    bool mForce = false;

    static constexpr qint64 DefaultGapMs = 4 * 60 * 60 * 1000;

    bool hasMapping() const;
    bool operator==(const CsvOptions& other) const;

    // The options as a URL query ("format=window&preset=action&gap=600"),
    // the defaults left out; and back. fromQuery leaves what it does not
    // know at the default and says false for a value it cannot read.
    QString toQuery() const;
    bool fromQuery(const QString& query);

    // The command line's forms: "action", "eventlog", "window", "generic";
    // "action", "element", "element+action"; "recording=COL,key=COL+COL".
    static bool parseShape(const QString& text, CsvShape* shape);
    static bool parsePreset(const QString& text, KeyPreset* preset);
    bool parseMap(const QString& text, QString* error);
    static QString shapeName(CsvShape shape);
    static QString presetName(KeyPreset preset);
};

} // namespace domain
