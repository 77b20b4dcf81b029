#pragma once

#include "domain/csvoptions.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace domain {

class CsvScanner;

// What the columns of one CSV log mean: made from its header and the
// user's options, then asked for each row's recording, time, key, position
// and gesture. Keys are made of what names a control (the application, the
// kind of event, the target), never of what the user typed.
class CsvPlan
{
public:
    // The shape the header shows when the options leave it open.
    static CsvShape detect(const QStringList& header);

    // False with a reason and the 0-based column it concerns (-1: none)
    // when the options name a column the header lacks, or nothing makes a
    // key.
    bool build(const QStringList& header, const CsvOptions& options, QString* error);

    CsvShape shape() const { return mShape; }
    int recordingColumn() const { return mRecording; }
    int timeColumn() const { return mTime; }
    // The event's key; empty when the row names nothing.
    void key(const CsvScanner& row, QString& out) const;
    // The application the key belongs to, for placing keys without a
    // position; empty when none is known.
    void application(const CsvScanner& row, QString& out) const;
    // The row's screen position, when it gives one.
    bool position(const CsvScanner& row, double* x, double* y) const;
    // GestureDown, GestureUp or GestureMenu.
    int gesture(const CsvScanner& row) const;

    // Where a key's text can be read back from the log format as it is:
    // no double quote (a single one in its place), and no line end or tab.
    static void cleanKey(QString& key);

    // The separator between the parts of a key.
    static constexpr char16_t Separator[] = u" | ";

private:
    // The columns of each shape. planMapped and planKey, a generic log's,
    // are false, with the message, for a column the header lacks.
    void planAction(const QStringList& header);
    void planEventLog(const QStringList& header);
    void planWindow(const QStringList& header, KeyPreset preset);
    bool planMapped(const QStringList& header, const CsvOptions& options, QString* error);
    bool planKey(const QStringList& header, const CsvOptions& options, QString* error);
    // False, with the message, when the shape's one needed column is missing.
    bool need(int index, const char* name, QString* error) const;
    void addPart(QString& out, const CsvScanner& row, int column, int most = -1) const;
    void addTarget(QString& out, const CsvScanner& row) const;

    CsvShape mShape = CsvShape::Generic;
    int mRecording = -1;
    int mElementId = -1; // an element id column, which frameworks fill with made-up ids
    int mTag = -1; // the element's tag
    int mLabel = -1; // the text it shows
    int mTime = -1;
    int mX = -1;
    int mY = -1;
    int mCoordinate = -1; // "x,y" in one cell
    int mGesture = -1;
    int mDefaultGesture = 1;
    int mApplication = -1;
    int mAction = -1;
    int mTitle = -1; // a window's title
    bool mWithAction = true;
    bool mWithTarget = true;
    // A spreadsheet's sheet and cell, whose column stands for the target.
    int mSheet = -1;
    int mWorkbook = -1;
    int mCell = -1;
    std::vector<int> mElement; // the first of these that is not empty
    std::vector<int> mKeyColumns; // a generic log's key
    mutable bool mNeedsClean = false; // the key being made may hold what cleanKey mends
};

} // namespace domain
