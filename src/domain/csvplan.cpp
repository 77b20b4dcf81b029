/*
 * Works out which columns of a CSV log carry the application, event, target, time and position,
 * then reads them from each row. build must come first: it settles the shape, has the matching
 * plan functions store column indices, and fails when a needed column or a key is missing. An
 * index of -1 means the header lacks the column; the row functions also check indices against the
 * row's field count, so short rows are not read past their end. key builds its text through
 * addPart and addTarget and runs cleanKey when a part raised mNeedsClean.
 */
#include "domain/csvplan.h"

#include "domain/csvscanner.h"
#include "domain/gesture.h"
#include "json/number.h"

#include <QByteArray>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace domain {

namespace {

int find(const QStringList& header, QLatin1String name)
{
    for (int i = 0; i < header.size(); ++i) {
        if (header[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Each name is tried over the whole header before the next, so the order of the names is a
// ranking: with the columns "program,app", AppColumns gives 1, since "app" comes first in the
// list.
template <typename Names> int findIn(const QStringList& header, const Names& names)
{
    for (const char* name : names) {
        const int i = find(header, QLatin1String(name));
        if (i >= 0)
            return i;
    }
    return -1;
}

int findAny(const QStringList& header, std::initializer_list<const char*> names)
{
    return findIn(header, names);
}

template <size_t N> int findAny(const QStringList& header, const std::array<const char*, N>& names)
{
    return findIn(header, names);
}

// A column the user named: its header text, or else its 1-based number.
int column(const QStringList& header, const QString& name)
{
    // An exact match goes first so that headers differing in case alone stay selectable: in "x,X"
    // the name X gives 1. The number comes last, so a header that is itself "2" wins over the
    // second column.
    for (int i = 0; i < header.size(); ++i) {
        if (header[i] == name)
            return i;
    }
    for (int i = 0; i < header.size(); ++i) {
        if (header[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    bool number = false;
    const int n = name.toInt(&number);
    return number && n >= 1 && n <= header.size() ? n - 1 : -1;
}

bool parseNumber(const char* p, int size, double* value)
{
    // Plain decimals, nearly every coordinate, without strtod.
    {
        int i = 0;
        const bool negative = size > 0 && p[0] == '-';
        i += negative;
        std::uint64_t mantissa = 0;
        int digits = 0;
        int fraction = -1;
        for (; i < size; ++i) {
            const unsigned d = unsigned(p[i] - '0');
            if (d < 10) {
                mantissa = mantissa * 10 + d;
                ++digits;
            } else if (p[i] == '.' && fraction < 0) {
                fraction = digits;
            } else {
                break;
            }
        }
        // Fifteen digits stay below 2^53, so the mantissa is exact as a double; a longer run may
        // have wrapped and goes to strtod instead. For "12.50" the mantissa is 1250, with 4 digits
        // and the point after 2, which leaves 2 decimals.
        if (i == size && digits > 0 && digits <= 15
            && json::exactDecimal(mantissa, fraction < 0 ? 0 : digits - fraction, negative, value))
            return true;
    }
    while (size > 0 && *p == ' ') {
        ++p;
        --size;
    }
    while (size > 0 && p[size - 1] == ' ')
        --size;
    if (size <= 0 || size > 63)
        return false;
    char buffer[64];
    std::memcpy(buffer, p, size_t(size));
    buffer[size] = '\0';
    char* end = nullptr;
    const double v = std::strtod(buffer, &end);
    // The whole cell must be consumed, so "12px" fails. The "inf" and "nan" that strtod accepts
    // are refused, as is an overflow such as 1e999.
    if (end != buffer + size || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// Appends the UTF-8 text of a cell, its blanks at both ends left out, and
// at most most characters of it (all with most < 0). False when it is blank.
bool appendCell(
    QString& out, const char* p, int size, int most, const QStringView separator, bool* needsClean)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (size > 0 && blank(*p)) {
        ++p;
        --size;
    }
    while (size > 0 && blank(p[size - 1]))
        --size;
    if (size == 0)
        return false;
    // The separator waits until the cell is known to hold text, so a blank cell leaves no dangling
    // one.
    if (!out.isEmpty())
        out += separator;
    unsigned char high = 0;
    bool odd = false; // a quote, a tab or a line end, which cleanKey mends
    for (int i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        high |= c;
        odd |= c == '"' || c < 0x20;
    }
    // In pure ASCII a byte is a character, so the limit can count bytes. Other text is decoded
    // first and cut afterwards, because "é" is two bytes but one QChar.
    if (high < 0x80 && !odd) {
        out += QLatin1StringView(p, most >= 0 && size > most ? most : size);
        return true;
    }
    *needsClean = true;
    QString text = QString::fromUtf8(p, size);
    if (most >= 0 && text.size() > most)
        text.truncate(most);
    out += text;
    return true;
}

// A cell reference such as B12 or $AB$3: its column letters.
bool cellColumn(const QString& cell, QString* letters)
{
    // "$AB$3" gives AB. The digits must end the text, so a range such as A1:B2 is refused, as are
    // lower case letters and more than three letters; *letters is then left alone.
    int i = 0;
    if (i < cell.size() && cell[i] == u'$')
        ++i;
    const int first = i;
    while (i < cell.size() && cell[i] >= u'A' && cell[i] <= u'Z')
        ++i;
    const int last = i;
    if (last == first || last - first > 3)
        return false;
    if (i < cell.size() && cell[i] == u'$')
        ++i;
    const int digits = i;
    while (i < cell.size() && cell[i].isDigit())
        ++i;
    if (i != cell.size() || i == digits)
        return false;
    *letters = cell.mid(first, last - first);
    return true;
}

constexpr int MostTargetChars = 40;

// An element id that a page's framework made up as it drew the page (ember1234,
// ext-gen5678, a number): it differs every time the page is shown, so it
// does not name the control.
bool generatedId(const char* p, int size)
{
    int run = 0;
    // Three digits in a row are enough, wherever they stand: "ember1234" counts as generated,
    // "row12" does not.
    for (int i = 0; i < size; ++i) {
        run = p[i] >= '0' && p[i] <= '9' ? run + 1 : 0;
        if (run >= 3)
            return true;
    }
    return false;
}

// Header names that loggers give the columns, matched without case.
constexpr std::array<const char*, 6> AppColumns{
    "app", "application", "targetApp", "process", "processName", "program"};
// Earlier names win, so windowTitle is taken before window when a log has both.
constexpr std::array<const char*, 5> TitleColumns{
    "title", "windowTitle", "window_title", "window", "caption"};
constexpr std::array<const char*, 5> EventColumns{"event", "eventType", "event_type", "action", "activity"};
constexpr std::array<const char*, 3> TargetColumns{"target", "element", "widget"};

} // namespace

CsvShape CsvPlan::detect(const QStringList& header)
{
    // The order of the tests matters: a log with concept:name that also has app and title columns
    // is an event log, not a window tracker.
    if (find(header, QLatin1String("concept:name")) >= 0
        || find(header, QLatin1String("case:concept:name")) >= 0)
        return CsvShape::EventLog;
    if (find(header, QLatin1String("eventType")) >= 0
        && (find(header, QLatin1String("targetApp")) >= 0 || find(header, QLatin1String("timeStamp")) >= 0))
        return CsvShape::Action;
    if (find(header, QLatin1String("App")) >= 0 && find(header, QLatin1String("Title")) >= 0
        && find(header, QLatin1String("Begin")) >= 0)
        return CsvShape::Window;
    // A window tracker by other names (timestamp,app,title), unless a key
    // column says what the key is.
    if (find(header, QLatin1String("key")) < 0 && findAny(header, AppColumns) >= 0
        && findAny(header, TitleColumns) >= 0)
        return CsvShape::Window;
    return CsvShape::Generic;
}

bool CsvPlan::build(const QStringList& header, const CsvOptions& options, QString* error)
{
    *this = CsvPlan();
    mShape = options.mShape;
    // A mapping wins over a shape the user chose. The shape must be settled before need runs,
    // since its message names the shape.
    if (options.hasMapping())
        mShape = CsvShape::Generic;
    else if (mShape == CsvShape::Auto)
        mShape = detect(header);
    const KeyPreset preset = options.mPreset;
    mWithAction = preset != KeyPreset::Element;
    mWithTarget = preset != KeyPreset::Action;
    switch (mShape) {
    case CsvShape::Action:
        planAction(header);
        return need(mAction, "eventType", error);
    case CsvShape::EventLog:
        planEventLog(header);
        return need(mAction, "concept:name", error);
    case CsvShape::Window:
        planWindow(header, preset);
        return need(mApplication, "App", error);
    case CsvShape::Generic:
    case CsvShape::Auto:
        break;
    }
    mShape = CsvShape::Generic;
    if (!planMapped(header, options, error) || !planKey(header, options, error))
        return false;
    // planKey succeeds only with at least one column, so front is valid. With no key mapped and no
    // key column, that is the application column if there is one, else the event or the target.
    mApplication = mKeyColumns.front();
    return true;
}

bool CsvPlan::need(int index, const char* name, QString* error) const
{
    if (index < 0)
        *error = QStringLiteral("no column \"%1\" for the %2 format")
                     .arg(QLatin1String(name), CsvOptions::shapeName(mShape));
    return index >= 0;
}

void CsvPlan::planAction(const QStringList& header)
{
    mTime = findAny(header, {"timeStamp"});
    mApplication = findAny(header, {"targetApp"});
    mAction = findAny(header, {"eventType"});
    mSheet = findAny(header, {"target.sheetName"});
    mWorkbook = findAny(header, {"target.workbookName"});
    mCell = findAny(header, {"target.id"});
    // These are in order of preference, as addTarget takes the first usable one. target.id is also
    // kept as mCell and mElementId, since addTarget reads it as a cell reference in spreadsheet
    // rows and as an element id elsewhere.
    for (const char* name : {"target.name", "target.id", "target.tagName"}) {
        const int i = find(header, QLatin1String(name));
        if (i >= 0)
            mElement.push_back(i);
    }
    mElementId = find(header, QLatin1String("target.id"));
    mTag = find(header, QLatin1String("target.tagName"));
    mLabel = find(header, QLatin1String("target.innerText"));
}

void CsvPlan::planEventLog(const QStringList& header)
{
    mRecording = findAny(header, {"case:concept:name"});
    mTime = findAny(header, {"time:timestamp"});
    mApplication = findAny(header, {"application"});
    mAction = findAny(header, {"concept:name"});
    mCoordinate = findAny(header, {"mouse_coord"});
    mSheet = findAny(header, {"current_worksheet"});
    mWorkbook = findAny(header, {"workbook"});
    mCell = findAny(header, {"cell_range"});
    for (const char* name : {"target.name", "target.id", "id", "tag_name", "target.tagName", "tag_type"}) {
        const int i = find(header, QLatin1String(name));
        if (i >= 0)
            mElement.push_back(i);
    }
    mElementId = findAny(header, std::array<const char*, 2>{"target.id", "id"});
}

void CsvPlan::planWindow(const QStringList& header, KeyPreset preset)
{
    mApplication = findAny(header, AppColumns);
    mAction = findAny(header, {"Type"});
    mTitle = findAny(header, TitleColumns);
    mTime = findAny(header, {"Begin", "start", "startTime", "start_time", "timestamp", "time"});
    // A "down" rather than a "menu" event: the search starts no routine
    // at a menu key, and the menu row would drop the grid.
    // The title, volatile parts and all, unless the application alone is
    // asked for; the type of window only with element+action.
    mWithAction = preset == KeyPreset::ElementAction;
    // Default and Element thus both give application and title, Action the application alone, and
    // ElementAction the application, type and title.
    mWithTarget = preset != KeyPreset::Action;
}

bool CsvPlan::planMapped(const QStringList& header, const CsvOptions& options, QString* error)
{
    const auto mapped = [&](const QString& name, std::initializer_list<const char*> plain, int* index) {
        // A column the user named must exist, while a missing plain name just leaves -1 and the
        // log goes without that column.
        if (name.isEmpty()) {
            *index = findAny(header, plain);
            return true;
        }
        *index = column(header, name);
        if (*index < 0)
            *error = QStringLiteral("no column \"%1\"").arg(name);
        return *index >= 0;
    };
    return mapped(options.mRecording, {"recording", "case", "session"}, &mRecording)
        && mapped(options.mTime, {"time", "timestamp"}, &mTime) && mapped(options.mX, {"x"}, &mX)
        && mapped(options.mY, {"y"}, &mY) && mapped(options.mGesture, {"gesture"}, &mGesture);
}

bool CsvPlan::planKey(const QStringList& header, const CsvOptions& options, QString* error)
{
    for (const QString& name : options.mKey) {
        const int i = column(header, name);
        if (i < 0) {
            *error = QStringLiteral("no column \"%1\"").arg(name);
            return false;
        }
        mKeyColumns.push_back(i);
    }
    if (mKeyColumns.empty()) {
        const int i = findAny(header, {"key"});
        if (i >= 0) {
            mKeyColumns.push_back(i);
        } else {
            // What was done to what, in a log of its own making: the
            // application, the event and the target where there are such.
            const int event = findAny(header, EventColumns);
            const int target = findAny(header, TargetColumns);
            // An application column alone is not enough here, as all rows of one application would
            // then share a key.
            if (event < 0 && target < 0) {
                *error = QStringLiteral("no key column: map one with key=COLUMN");
                return false;
            }
            // The order of this list is the order of the parts in the key, for example "Mail |
            // click | Send".
            for (const int part : {findAny(header, AppColumns), event, target}) {
                if (part >= 0)
                    mKeyColumns.push_back(part);
            }
        }
    }
    return true;
}

void CsvPlan::addPart(QString& out, const CsvScanner& row, int column, int most) const
{
    if (column >= 0 && column < row.fieldCount())
        appendCell(
            out, row.fieldData(column), row.fieldSize(column), most, QStringView(Separator), &mNeedsClean);
}

void CsvPlan::addTarget(QString& out, const CsvScanner& row) const
{
    // A spreadsheet's row names a sheet, or at least its workbook.
    const bool sheet = mSheet >= 0 && mSheet < row.fieldCount() && row.fieldSize(mSheet) > 0;
    const bool workbook = mWorkbook >= 0 && mWorkbook < row.fieldCount() && row.fieldSize(mWorkbook) > 0;
    // The cell's row number is dropped, so Sheet1 with B12 and with B40 both give "Sheet1!B"; with
    // a workbook alone, B12 gives just "B". When neither a sheet name nor a letter comes out, the
    // row falls through to its element columns.
    if (sheet || workbook) {
        QString target = sheet ? row.fieldText(mSheet).trimmed() : QString();
        QString letters;
        if (mCell >= 0 && mCell < row.fieldCount() && cellColumn(row.fieldText(mCell).trimmed(), &letters))
            target += (target.isEmpty() ? QString() : QStringLiteral("!")) + letters;
        if (!target.isEmpty()) {
            if (!out.isEmpty())
                out += QStringView(Separator);
            out += target.left(MostTargetChars);
            // This text did not go through the scan in appendCell, so the flag is raised without
            // looking.
            mNeedsClean = true;
            return;
        }
    }
    for (const int i : mElement) {
        // A made-up id is passed over and a later column names the control: with no name, id
        // "ember1234" and tag "A", the target is "A".
        if (i == mElementId && i < row.fieldCount() && generatedId(row.fieldData(i), row.fieldSize(i)))
            continue;
        if (i < row.fieldCount()
            && appendCell(out, row.fieldData(i), row.fieldSize(i), MostTargetChars, QStringView(Separator),
                &mNeedsClean)) {
            // A button known by its tag alone is told apart by its label,
            // which stays the same (unlike a link's or a cell's text).
            if (i == mTag && mLabel >= 0 && mLabel < row.fieldCount() && row.fieldSize(i) == 6
                && qstrnicmp(row.fieldData(i), "button", 6) == 0 && row.fieldSize(mLabel) <= MostTargetChars
                && !generatedId(row.fieldData(mLabel), row.fieldSize(mLabel)))
                addPart(out, row, mLabel);
            return;
        }
    }
}

// A row that lacks one part still gets a key from the others. mNeedsClean is written here although
// the method is const, so two threads must not call key on the same plan at once.
void CsvPlan::key(const CsvScanner& row, QString& out) const
{
    // Keeps the string's room for the next row.
    out.resize(0);
    mNeedsClean = false;
    if (mShape == CsvShape::Generic) {
        for (const int i : mKeyColumns)
            addPart(out, row, i);
    } else {
        addPart(out, row, mApplication);
        if (mWithAction)
            addPart(out, row, mAction);
        if (mWithTarget) {
            if (mShape == CsvShape::Window)
                addPart(out, row, mTitle);
            else
                addTarget(out, row);
        }
    }
    if (mNeedsClean)
        cleanKey(out);
}

void CsvPlan::cleanKey(QString& key)
{
    // Looks through a const pointer first, because the loop below detaches a string that shares
    // its data; a key with nothing to mend is not copied. Each replacement is one character for
    // one, so the length stays.
    const QChar* first = key.constData();
    const QChar* end = first + key.size();
    const QChar* c = first;
    while (c != end && *c != u'"' && *c != u'\n' && *c != u'\r' && *c != u'\t')
        ++c;
    if (c == end)
        return;
    for (QChar& ch : key) {
        if (ch == u'"')
            ch = u'\'';
        else if (ch == u'\n' || ch == u'\r' || ch == u'\t')
            ch = u' ';
    }
}

void CsvPlan::application(const CsvScanner& row, QString& out) const
{
    out.clear();
    if (mApplication >= 0 && mApplication < row.fieldCount())
        out = row.fieldText(mApplication).trimmed();
}

bool CsvPlan::position(const CsvScanner& row, double* x, double* y) const
{
    // A combined cell takes precedence: once the row has one, mX and mY are not consulted even if
    // it fails to parse. "640,480" splits at 3 into 640 and 480. On false *x may already be
    // written, so callers must go by the result.
    if (mCoordinate >= 0 && mCoordinate < row.fieldCount()) {
        const char* p = row.fieldData(mCoordinate);
        const int size = row.fieldSize(mCoordinate);
        int comma = 0;
        while (comma < size && p[comma] != ',')
            ++comma;
        if (comma == size || !parseNumber(p, comma, x) || !parseNumber(p + comma + 1, size - comma - 1, y))
            return false;
        // Loggers write 0,0 where they had no position.
        return *x != 0 || *y != 0;
    }
    // Shapes that plan no x and y columns end here without a position. In separate columns 0,0
    // counts as a position, unlike in the combined cell.
    if (mX < 0 || mY < 0 || mX >= row.fieldCount() || mY >= row.fieldCount())
        return false;
    return parseNumber(row.fieldData(mX), row.fieldSize(mX), x)
        && parseNumber(row.fieldData(mY), row.fieldSize(mY), y);
}

int CsvPlan::gesture(const CsvScanner& row) const
{
    // mDefaultGesture covers a log without the column and a row too short to reach it, while text
    // that matches nothing below ends as GestureDown.
    if (mGesture < 0 || mGesture >= row.fieldCount())
        return mDefaultGesture;
    const char* p = row.fieldData(mGesture);
    int size = row.fieldSize(mGesture);
    while (size > 0 && *p == ' ') {
        ++p;
        --size;
    }
    while (size > 0 && p[size - 1] == ' ')
        --size;
    // The length test keeps the comparison within the cell and stops "downward" from matching.
    // "DOWN" misses this exact-case test but reaches the final return, with the same result.
    if (size == 4 && std::memcmp(p, "down", 4) == 0)
        return GestureDown;
    if (size == 4 && qstrnicmp(p, "menu", 4) == 0)
        return GestureMenu;
    if (size == 2 && qstrnicmp(p, "up", 2) == 0)
        return GestureUp;
    return GestureDown;
}

} // namespace domain
