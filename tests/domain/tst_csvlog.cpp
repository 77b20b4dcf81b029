/*
 * Loads CSV logs through LogLoader and checks what becomes of them: the shape recognised, the keys
 * made from the columns, the times, where recordings split and where a faulty text stops the
 * reading. Most tests compare a text rendering of the result: keysOf() lists distinct keys, the
 * Recordings analysis gives the order of events in each recording, and describe() renders the nest
 * for comparing dialects, thread counts and ways of cutting the input. loadText() serves texts
 * written in place, while loadFile() reads the sample files. Options go in by the query notation,
 * set on the control before the load.
 */
#include "domain/analysis.h"
#include "domain/csvlogreader.h"
#include "domain/csvoptions.h"
#include "domain/csvtime.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "support/nestdescribe.h"
#include "support/pipedevice.h"

#include <QBuffer>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <cmath>
#include <memory>

using namespace domain;

namespace {

// The macro has to be a string literal, since it is joined to the path at compile time. Building
// on the source directory makes the test independent of where it is started.
QString dataFile(const char* name)
{
    return QStringLiteral(VARNELLE_SOURCE_DIR "/tests/domain/data/") + QLatin1String(name);
}

// Lists the keys in slot order, which is the order they first appear in the log, and skips slots
// without a branch. A key's own parts are joined by " | ", so the slash separates whole keys.
QString keysOf(const Nest& nest)
{
    QStringList keys;
    for (int i = 0; i < nest.count(); ++i) {
        if (const Branch* branch = nest.branch(i))
            keys << branch->mKey;
    }
    return keys.join(QLatin1Char('/'));
}

// Counts the recordings and keeps the order of the events, the search left out.
struct Recordings : Analysis
{
    // Gets the slots of one recording in order, repeats included, and turns them into one string
    // such as "Save>Edit>Save". It appends without a lock; the loads that use it set mThreads to
    // 0.
    void analyse(Nest* nest, const RecycleArray<int>& sequence) override
    {
        QStringList keys;
        for (int i = 0; i < sequence.count(); ++i)
            keys << nest->branch(sequence[i])->mKey;
        mRecordings << keys.join(QLatin1Char('>'));
    }
    QStringList mRecordings;
};

// Forces CSV, so a text needs neither a file name nor a telling header. An empty query leaves the
// default options, and the analysis, when given, has to outlive the call.
LoadReport loadText(
    const QByteArray& text, Nest& nest, const QString& query = QString(), Analysis* analysis = nullptr)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    LoadControl control;
    control.mCsv.fromQuery(query);
    control.mCsv.mForce = true;
    control.mThreads = 0;
    LogLoader loader(analysis);
    return loader.load(&buffer, nest, control);
}

} // namespace

// Slots ending in _data supply the rows of the test they are named after, matched by Qt Test
// through the name alone. Renaming one means renaming both.
class TestCsvLog : public QObject
{
    Q_OBJECT

private slots:
    void shapes_data();
    void shapes();
    void times_data();
    void times();
    void dialects_data();
    void dialects();
    void stops_data();
    void stops();
    void longLine();
    void recordings_data();
    void recordings();
    void rowsAndRecordings_data();
    void rowsAndRecordings();
    void grid();
    void everyThreadCountSameNest();
    void everyCutOfTheTextSameNest();
    void delimiterThroughAPipe();
    void cancelled();
    void byContent_data();
    void byContent();
    void queryRoundTrip();
    void preview();
};

void TestCsvLog::shapes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("keys");

    // The cell's row number is dropped from the key: column B of Sheet1 is one control however
    // many of its cells are edited. The two presets below keep only one half of what follows the
    // application.
    QTest::newRow("action, typed values left out")
        << dataFile("action.csv") << QString() << int(CsvShape::Action)
        << "Excel | editCell | Sheet1!B/Chrome | clickButton | save";
    QTest::newRow("action, element") << dataFile("action.csv") << "preset=element" << int(CsvShape::Action)
                                     << "Excel | Sheet1!B/Chrome | save";
    QTest::newRow("action, action") << dataFile("action.csv") << "preset=action" << int(CsvShape::Action)
                                    << "Excel | editCell/Chrome | clickButton";
    QTest::newRow("event log")
        << dataFile("eventlog.csv") << QString() << int(CsvShape::EventLog)
        << "Chrome | clickButton | save/Chrome | changeField | name/Explorer | openFile";
    // Numbers in a title are kept, so Inbox (12) and Inbox (13) are two keys.
    QTest::newRow("window with type, titles as they are")
        << dataFile("window-type.csv") << QString() << int(CsvShape::Window)
        << "WINWORD.EXE | Report 2024 (3).docx - Word/chrome.exe | Inbox (12) - Mail/chrome.exe | Inbox (13) "
           "- Mail";
    QTest::newRow("window, application alone") << dataFile("window-type.csv") << "preset=action"
                                               << int(CsvShape::Window) << "WINWORD.EXE/chrome.exe";
    // %2B stands for the plus sign that joins two parts; a bare plus in a query may be read as a
    // space.
    QTest::newRow("window, type and title")
        << dataFile("window-type.csv") << "preset=element%2Baction" << int(CsvShape::Window)
        << "WINWORD.EXE | Document | Report 2024 (3).docx - Word/chrome.exe | Browser | Inbox (12) - "
           "Mail/chrome.exe | Browser | Inbox (13) - Mail";
    QTest::newRow("window, day first") << dataFile("window.csv") << QString() << int(CsvShape::Window)
                                       << "Excel | Budget.xlsx/Outlook | Inbox - Outlook";
    QTest::newRow("generic, mapped") << dataFile("generic.tsv")
                                     << "recording=session&time=when&key=screen%2Bcontrol&x=px&y=py"
                                     << int(CsvShape::Generic) << "Editor | Save/Editor | Edit";
    // A column can be given by number as well: here 4 picks the texts of the control column,
    // without the screen in front of them.
    QTest::newRow("generic, by number")
        << dataFile("generic.tsv") << "key=4" << int(CsvShape::Generic) << "Save/Edit";
}

// Nothing forces CSV here, so the loader has to recognise each file by itself, which the check of
// mCsv confirms.
void TestCsvLog::shapes()
{
    QFETCH(QString, file);
    QFETCH(QString, query);
    QFETCH(int, shape);
    QFETCH(QString, keys);
    LoadControl control;
    QVERIFY(control.mCsv.fromQuery(query));
    Nest nest;
    LogLoader loader;
    const LoadReport report = loader.loadFile(file, nest, control);
    QCOMPARE(report.mOutcome, LoadReport::Loaded);
    // Checked apart from the outcome, because a load that stops early is reported as Loaded too.
    QVERIFY2(!report.mStoppedEarly, qPrintable(report.mStopReason));
    QVERIFY(report.mCsv);
    QCOMPARE(int(report.mCsvShape), shape);
    QCOMPARE(keysOf(nest), keys);
}

void TestCsvLog::times_data()
{
    QTest::addColumn<QByteArray>("text");
    // The expected time in milliseconds since 1970, UTC.
    QTest::addColumn<double>("ms"); // NaN: does not parse

    const double nan = std::nan("");
    QTest::newRow("iso, zone Z, fraction") << QByteArray("2019-10-21T00:10:08.994Z") << 1571616608994.0;
    // 02:10:08 at two hours ahead of UTC is 00:10:08 UTC, the same second as the rows around it.
    QTest::newRow("iso, offset") << QByteArray("2019-10-21T02:10:08+02:00") << 1571616608000.0;
    // Without a zone the time is taken as UTC and not as local time, so the result does not depend
    // on the machine.
    QTest::newRow("iso, no zone") << QByteArray("2019-10-21T00:10:08") << 1571616608000.0;
    QTest::newRow("space, no seconds") << QByteArray("2024-06-05 08:22") << 1717575720000.0;
    QTest::newRow("space, seconds") << QByteArray("2024-06-05 08:22:21") << 1717575741000.0;
    // Read as 6 March 2023, not 3 June.
    QTest::newRow("day first") << QByteArray("6-3-2023 08:32") << 1678091520000.0;
    QTest::newRow("epoch seconds") << QByteArray("1700000000") << 1700000000000.0;
    QTest::newRow("epoch seconds, fraction") << QByteArray("1700000000.5") << 1700000000500.0;
    // Plain numbers are told apart by size: 1700000000 counts as seconds and is multiplied by
    // 1000, while 1700000000123 is already milliseconds.
    QTest::newRow("epoch milliseconds") << QByteArray("1700000000123") << 1700000000123.0;
    QTest::newRow("date alone") << QByteArray("2020-02-29") << 1582934400000.0;
    // 2021 is no leap year, so the date is refused and not rolled over to 1 March; 2020-02-29
    // above is accepted.
    QTest::newRow("no such day") << QByteArray("2021-02-29 10:00") << nan;
    QTest::newRow("words") << QByteArray("yesterday") << nan;
    QTest::newRow("empty") << QByteArray("") << nan;
    QTest::newRow("hour 25") << QByteArray("2024-06-05 25:00") << nan;
}

void TestCsvLog::times()
{
    QFETCH(QByteArray, text);
    QFETCH(double, ms);
    double got = -1;
    const bool parsed = parseCsvTime(text.constData(), size_t(text.size()), &got);
    // NaN compares unequal to everything, itself included, so the rows that must not parse are
    // recognised with isnan() and their value is never compared.
    QCOMPARE(parsed, !std::isnan(ms));
    if (parsed)
        QCOMPARE(got, ms);
}

// The same three rows in each dialect, A at 1,2 then B at 3,4 then A again, so a single expected
// nest serves them all.
void TestCsvLog::dialects_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("comma, LF") << QByteArray("key,x,y\nA,1,2\nB,3,4\nA,1,2\n");
    QTest::newRow("semicolon, CR LF") << QByteArray("key;x;y\r\nA;1;2\r\nB;3;4\r\nA;1;2\r\n");
    // Old-style line ends, and a last row that only the end of the text closes.
    QTest::newRow("tab, lone CR, no last line end") << QByteArray("key\tx\ty\rA\t1\t2\rB\t3\t4\rA\t1\t2");
    QTest::newRow("byte-order mark, quotes")
        << QByteArray("\xEF\xBB\xBF\"key\",\"x\",\"y\"\n\"A\",1,2\n\"B\",\"3\",4\nA,1,2\n");
    // Blank lines before the header, between rows and at the end are neither rows nor ragged ones.
    QTest::newRow("blank lines") << QByteArray("\nkey,x,y\n\nA,1,2\n\nB,3,4\nA,1,2\n\n");
}

void TestCsvLog::dialects()
{
    QFETCH(QByteArray, text);
    Nest nest;
    const LoadReport report = loadText(text, nest);
    QVERIFY2(!report.mStoppedEarly, qPrintable(report.mStopReason));
    // A starts at 1,2 and B at 3,4, as in the rows, and the order A, B, A appears as 0-1-0.
    QCOMPARE(describe(nest), QString("A/1/1,2,1,1/0-1-0*0 | B/1/3,4,1,1/"));
}

void TestCsvLog::stops_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("events"); // filed before the stop

    // The column is where the first surplus field begins: in "B,2,extra" the e is the fifth
    // character. Only the row of A was filed before it.
    QTest::newRow("a field too many") << QByteArray("key,x\nA,1\nB,2,extra\n") << QString() << 3 << 5
                                      << "a row of 3 fields where the header has 2" << 1;
    // For a row that ends too soon, the column is the one just past its end: "C" fills column 1,
    // so 2.
    QTest::newRow("a field short") << QByteArray("key,x\nA,1\nB,2\nC\n") << QString() << 4 << 2
                                   << "a row of 1 fields where the header has 2" << 2;
    QTest::newRow("a quoted line end before a ragged row")
        << QByteArray("key,x\n\"A\nB\",1\n\xC3\xA9\xC3\xA9,2,3\n") << QString() << 4 << 6
        << "a row of 3 fields where the header has 2" << 1;
    // Found from the header alone, so the position is its start and no event is filed.
    QTest::newRow("a mapped column the header lacks")
        << QByteArray("key,x\nA,1\n") << "key=name" << 1 << 1 << "no column \"name\"" << 0;
    QTest::newRow("binary") << QByteArray("key,x\nA,1\nB\0\x01\x02", 15) << QString() << 3 << 2
                            << "binary data (a NUL byte), not CSV text" << 1;
    // Reported where the quote opens, not at the end of the text where its absence is noticed.
    QTest::newRow("a quote that does not close") << QByteArray("key,x\nA,1\nB,\"2\n") << QString() << 3 << 3
                                                 << "a quoted field that does not close" << 1;
}

void TestCsvLog::stops()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, query);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, reason);
    QFETCH(int, events);
    Nest nest;
    const LoadReport report = loadText(text, nest, query);
    // Stopping early is not a failed load: the outcome stays Loaded, and the flag, reason and
    // position tell the rest.
    QCOMPARE(report.mOutcome, LoadReport::Loaded);
    QVERIFY(report.mStoppedEarly);
    QCOMPARE(report.mStopReason, reason);
    QCOMPARE(report.mStopLine, qint64(line));
    QCOMPARE(report.mStopColumn, qint64(column));
    // What came before the stop is filed, its recording closed.
    QCOMPARE(report.mEventsRead, qint64(events));
}

// A line far longer than any row stops the reading without being held.
void TestCsvLog::longLine()
{
    QByteArray text("key,x\nA,1\nB,");
    text.append(QByteArray(CsvScanner::MostRowBytes + 100, 'z'));
    text.append("\nC,3\n");
    Nest nest;
    const LoadReport report = loadText(text, nest);
    QVERIFY(report.mStoppedEarly);
    QCOMPARE(report.mStopLine, qint64(3));
    // The reason states the size in words while the row is built from MostRowBytes, so a change to
    // that constant has to be matched here.
    QCOMPARE(report.mStopReason, QStringLiteral("a line of more than 4 MB"));
    // B, whose row is too long, is not filed, and C is not reached although its row is sound.
    QCOMPARE(keysOf(nest), QStringLiteral("A"));
}

void TestCsvLog::recordings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("recordings");

    const QString word = QStringLiteral("WINWORD.EXE | Report 2024 (3).docx - Word");
    // Without a gap option a window log is not split at 75 minutes; the default threshold lies
    // above that.
    QTest::newRow("a pause of 75 minutes inside") << dataFile("window-type.csv") << QString()
                                                  << QStringList{word + ">chrome.exe | Inbox (12) - Mail>"
                                                         + word + ">chrome.exe | Inbox (13) - Mail>" + word};
    // The gap is given in seconds: 1800 is 30 minutes, less than the pause of 75, so the recording
    // splits there. The 5400 further down is 90 minutes, and 0 turns splitting off.
    QTest::newRow("a threshold of 30 minutes")
        << dataFile("window-type.csv") << "gap=1800"
        << QStringList{
               word + ">chrome.exe | Inbox (12) - Mail>" + word, "chrome.exe | Inbox (13) - Mail>" + word};
    QTest::newRow("no split") << dataFile("window-type.csv") << "gap=0"
                              << QStringList{word + ">chrome.exe | Inbox (12) - Mail>" + word
                                     + ">chrome.exe | Inbox (13) - Mail>" + word};
    QTest::newRow("a longer threshold") << dataFile("window-type.csv") << "gap=5400"
                                        << QStringList{word + ">chrome.exe | Inbox (12) - Mail>" + word
                                               + ">chrome.exe | Inbox (13) - Mail>" + word};
    // Where a column names the recording, that column decides and a pause does not split.
    QTest::newRow("recording column over pauses")
        << dataFile("eventlog.csv") << QString()
        << QStringList{"Chrome | clickButton | save>Chrome | changeField | name>Chrome | clickButton | save",
               "Explorer | openFile>Chrome | changeField | name"};
    QTest::newRow("a row without time keeps its place")
        << dataFile("generic.tsv") << "recording=session&time=when&key=control&x=px&y=py"
        << QStringList{"Save>Edit>Save", "Save>Edit>Save"};
}

void TestCsvLog::recordings()
{
    QFETCH(QString, file);
    QFETCH(QString, query);
    QFETCH(QStringList, recordings);
    Recordings analysis;
    LoadControl control;
    QVERIFY(control.mCsv.fromQuery(query));
    control.mThreads = 0;
    Nest nest;
    LogLoader loader(&analysis);
    const LoadReport report = loader.loadFile(file, nest, control);
    QVERIFY(!report.mStoppedEarly);
    QCOMPARE(analysis.mRecordings, recordings);
}

void TestCsvLog::rowsAndRecordings_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("recordings");

    // A made-up id changes with every page; what was typed never counts.
    // Only hours of pause split, forward or back (the next user's rows in
    // a log kept user by user): users working at once interleave rows.
    QTest::newRow("action: hours of pause, made-up ids")
        << QByteArray(
               "timeStamp,userID,targetApp,eventType,target.id,target.name,target.tagName,target.value\n"
               "2020-01-06T10:00:00Z,u1,Chrome,changeField,ember1234,first,INPUT,Ann\n"
               "2020-01-06T10:01:00Z,u2,Chrome,clickButton,ember5678,,BUTTON,\n"
               "2020-01-06T10:02:00Z,u1,Chrome,clickButton,btn-2,,BUTTON,\n"
               "2020-01-06T11:30:00Z,u1,Chrome,changeField,ember9,first,INPUT,Bob\n"
               "2020-01-06T16:00:00Z,u1,Chrome,clickButton,ember4321,,BUTTON,\n"
               "2020-01-02T09:00:00Z,u2,Chrome,clickButton,btn-2,,BUTTON,\n")
        << QStringList{"Chrome | changeField | first>Chrome | clickButton | BUTTON>Chrome | clickButton | "
                       "btn-2>Chrome | changeField | first",
               "Chrome | clickButton | BUTTON", "Chrome | clickButton | btn-2"};
    // A button's text is its label and stays the same, so it joins the key. A link's text may be
    // data, like an order number, so only its tag is used.
    QTest::newRow("action: a button by its label, a link not by its text")
        << QByteArray("timeStamp,targetApp,eventType,target.id,target.tagName,target.innerText\n"
                      "2020-01-06T10:00:00Z,Chrome,clickButton,ember1234,BUTTON,Save\n"
                      "2020-01-06T10:00:01Z,Chrome,clickButton,,BUTTON,Next\n"
                      "2020-01-06T10:00:02Z,Chrome,clickLink,ember77123,A,Order 20211\n")
        << QStringList{"Chrome | clickButton | BUTTON | Save>Chrome | clickButton | BUTTON | Next>Chrome | "
                       "clickLink | A"};
    // B12 and B13 both become B, so edits down a column share one key; with a sheet given, C7
    // becomes Sheet2!C.
    QTest::newRow("action: a cell without its sheet, by its column")
        << QByteArray("targetApp,eventType,target.workbookName,target.sheetName,target.id\n"
                      "Excel,editCell,book.xlsx,,B12\nExcel,editCell,book.xlsx,,B13\n"
                      "Excel,editCell,book.xlsx,Sheet2,C7\n")
        << QStringList{"Excel | editCell | B>Excel | editCell | B>Excel | editCell | Sheet2!C"};
    QTest::newRow("event log: a cell without its sheet, by its column")
        << QByteArray("case:concept:name;application;concept:name;workbook;current_worksheet;cell_range\n"
                      "1;Excel;editCell;book.xlsx;;B12\n1;Excel;editCell;book.xlsx;;B13\n")
        << QStringList{"Excel | editCell | B>Excel | editCell | B"};
    // The keyless row becomes an event of its own. Dropping it would make B seem to follow A
    // directly.
    QTest::newRow("a row without a key keeps its place")
        << QByteArray("key,x,y\nA,1,2\n,3,4\nB,5,6\n") << QStringList{"A>(no key)>B"};
    // The last row comes 29940 seconds, over eight hours, after the one before it, so it opens a
    // second recording.
    QTest::newRow("a window tracker by other names") << QByteArray(
        "timestamp,app,title\n1700000000,Mail,Inbox\n1700000060,Editor,Notes.txt\n"
        "1700030000,Mail,Inbox\n") << QStringList{"Mail | Inbox>Editor | Notes.txt", "Mail | Inbox"};
    // The user column does not split: ann's and bob's rows stay in one recording.
    QTest::newRow("what was done to what") << QByteArray(
        "time;user;event;target\n1700000000;ann;click;OK\n1700000001;ann;type;Name\n"
        "1700000002;bob;click;OK\n") << QStringList{"click | OK>type | Name>click | OK"};
}

// Which rows become events, keyed by what they did to which control, and
// where recordings split.
void TestCsvLog::rowsAndRecordings()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, recordings);
    Recordings analysis;
    Nest nest;
    const LoadReport report = loadText(text, nest, QString(), &analysis);
    QVERIFY2(!report.mStoppedEarly, qPrintable(report.mStopReason));
    QCOMPARE(analysis.mRecordings, recordings);
}

// Keys without a position: one block per application, keys in the order
// they come.
void TestCsvLog::grid()
{
    // The repeated rows are there to show that a key seen again gets no new place: Reply still
    // lands one step from Send.
    const QByteArray text("app,control\nMail,Send\nEditor,Save\nMail,Reply\nEditor,Save\nMail,Send\n");
    Nest nest;
    const LoadReport report = loadText(text, nest, "key=app%2Bcontrol");
    QVERIFY(!report.mStoppedEarly);
    const double block = CsvLogReader::BlockWidth;
    const double step = CsvLogReader::GridStep;
    QCOMPARE(nest.count(), 3);
    QCOMPARE(nest.branch(0)->mKey, QStringLiteral("Mail | Send"));
    QCOMPARE(nest.branch(0)->mRect.topLeft(), QPointF(0, 0));
    QCOMPARE(nest.branch(1)->mKey, QStringLiteral("Editor | Save"));
    // The second application starts a block of its own, one block width to the right.
    QCOMPARE(nest.branch(1)->mRect.topLeft(), QPointF(block, 0));
    QCOMPARE(nest.branch(2)->mKey, QStringLiteral("Mail | Reply"));
    QCOMPARE(nest.branch(2)->mRect.topLeft(), QPointF(step, 0));
}

// The rows take the road of the log format's events: a filing thread and
// search threads give the same nest as none.
void TestCsvLog::everyThreadCountSameNest()
{
    QByteArray text("recording,key,x,y\n");
    for (int r = 0; r < 40; ++r) {
        // Even recordings cycle through three keys and odd ones through four, so there are
        // repeated sequences of two lengths to find.
        for (int i = 0; i < 60; ++i)
            text += QByteArray::number(r) + ",K" + QByteArray::number(i % (3 + r % 2)) + ",1,2\n";
    }
    QString first;
    for (const int filing : {0, 1}) {
        for (const int threads : {0, 3}) {
            // A buffer is read to its end by a load, so each of the four loads gets a new one.
            QBuffer buffer;
            buffer.setData(text);
            buffer.open(QIODevice::ReadOnly);
            LoadControl control;
            control.mName = QStringLiteral("log.csv");
            control.mFilingThread = filing;
            control.mThreads = threads;
            Nest nest;
            LogLoader loader;
            const LoadReport report = loader.load(&buffer, nest, control);
            QVERIFY(!report.mStoppedEarly);
            const QString got = describe(nest);
            // The first load, with neither a filing thread nor search threads, sets the nest the
            // others are held to.
            if (first.isEmpty())
                first = got;
            QCOMPARE(got, first);
        }
    }
    // An asterisk follows a sequence in the description, as in 0-1-0*0. Without one, the four
    // equal texts would show little about the search.
    QVERIFY(first.contains(QLatin1Char('*')));
}

// Rows that straddle the reader's blocks, quoted ones, CR LF ones: however
// the device hands the bytes over, the rows are the same.
void TestCsvLog::everyCutOfTheTextSameNest()
{
    QByteArray text("recording;key;x;y\r\n");
    int row = 0;
    while (text.size() < 2300 * 1024) {
        // Every fifth key is quoted, holds the delimiter and ends in a doubled quote: the field
        // written "K;3""" has the value K;3 followed by one quote mark.
        const QByteArray key = row % 5 == 0 ? "\"K;" + QByteArray::number(row % 7) + "\"\"\""
                                            : "K" + QByteArray::number(row % 7);
        // Odd rows end in CR LF and even ones in LF, so a cut can also fall between a CR and its
        // LF.
        text += QByteArray::number(row / 500) + ';' + key + ';' + QByteArray::number(row % 3) + ";2"
            + (row % 2 ? "\r\n" : "\n");
        ++row;
    }
    QString first;
    // 0 stands for a plain buffer. The other two are no powers of two, so the cuts drift through
    // the rows instead of falling at the same points of larger blocks.
    for (const qint64 chunk : {qint64(0), qint64(4093), qint64(65537)}) {
        std::unique_ptr<QIODevice> device;
        if (chunk == 0) {
            auto* buffer = new QBuffer;
            buffer->setData(text);
            buffer->open(QIODevice::ReadOnly);
            device.reset(buffer);
        } else {
            device.reset(new PipeDevice(text, chunk));
        }
        LoadControl control;
        control.mName = QStringLiteral("log.csv");
        control.mThreads = 0;
        Nest nest;
        LogLoader loader;
        const LoadReport report = loader.load(device.get(), nest, control);
        QVERIFY2(!report.mStoppedEarly, qPrintable(report.mStopReason));
        // A row lost or doubled at a cut shows here, even where the description would not change.
        QCOMPARE(report.mEventsRead, qint64(row));
        const QString got = describe(nest);
        if (first.isEmpty())
            first = got;
        QCOMPARE(got, first);
    }
    // Shows that the quoted keys were decoded and kept their delimiter; the description writes the
    // double quote as a single one.
    QVERIFY(first.contains(QStringLiteral("K;3'")));
}

// A pipe that gives a few bytes a read still shows the whole first line to
// the delimiter's choice.
void TestCsvLog::delimiterThroughAPipe()
{
    // Read three bytes at a time, the text first shows "key", then "key,na", where the comma is
    // the only candidate. Over the whole line semicolons win by two to one.
    const QByteArray text("key,name;x;y\nA;1;2\nB;3;4\nA;1;2\n");
    QString first;
    for (const qint64 chunk : {qint64(3), qint64(1 << 20)}) {
        PipeDevice pipe(text, chunk);
        LoadControl control;
        control.mName = QStringLiteral("log.csv");
        control.mThreads = 0;
        // A column of this name exists only when the semicolon was chosen, so a wrong choice stops
        // the load.
        control.mCsv.mKey = QStringList{"key,name"};
        Nest nest;
        LogLoader loader;
        const LoadReport report = loader.load(&pipe, nest, control);
        QVERIFY2(!report.mStoppedEarly, qPrintable(report.mStopReason));
        QCOMPARE(describe(nest), QString("A/1/1,2,1,1/0-1-0*0 | B/1/3,4,1,1/"));
    }
}

// A load told to stop before it starts files nothing and says so.
void TestCsvLog::cancelled()
{
    QByteArray text("key,x,y\n");
    for (int i = 0; i < 1000; ++i)
        text += "K" + QByteArray::number(i % 3) + ",1,2\n";
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    // Already set when the load begins, so not even the first row may be filed. Being cancelled is
    // an outcome of its own and does not count as stopping early.
    const std::atomic<bool> cancel(true);
    LoadControl control;
    control.mName = QStringLiteral("log.csv");
    control.mCancel = &cancel;
    Nest nest;
    LogLoader loader;
    const LoadReport report = loader.load(&buffer, nest, control);
    QCOMPARE(report.mOutcome, LoadReport::Cancelled);
    QVERIFY(!report.mStoppedEarly);
    QCOMPARE(report.mEventsRead, qint64(0));
}

void TestCsvLog::byContent_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("csv");

    QTest::newRow("a header line") << QByteArray("key;x;y\nA;1;2\n") << "log.txt" << true;
    // The extension decides, in any letter case, even when the text has no delimiter at all.
    QTest::newRow("by name") << QByteArray("anything") << "log.CSV" << true;
    QTest::newRow("by name, tsv") << QByteArray("key\tx\n") << "log.tsv" << true;
    QTest::newRow("an object") << QByteArray("{\"down\": [0, \"A\", 1, 2]}") << "log.txt" << false;
    QTest::newRow("an array") << QByteArray("  [{\"down\": [0, \"A,B\", 1, 2]}]") << "log.json" << false;
    // The first line alone would pass for a header; the object after it makes this a log in the
    // other format.
    QTest::newRow("text before an object")
        << QByteArray("a,b\n{\"down\": [0, \"A\", 1, 2]}") << QString() << false;
    // The length is needed again because of the NULs. The comma in these bytes must not make the
    // text CSV.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE{\0\"\0,\0", 8) << QString() << false;
    // No delimiter in the line and no name to go by.
    QTest::newRow("one word") << QByteArray("hello\n") << QString() << false;
}

void TestCsvLog::byContent()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, name);
    QFETCH(bool, csv);
    LoadControl control;
    control.mName = name;
    QCOMPARE(LogLoader::isCsv(text, control), csv);
}

void TestCsvLog::queryRoundTrip()
{
    CsvOptions options;
    options.mShape = CsvShape::Generic;
    options.mPreset = KeyPreset::ElementAction;
    // A space, an ampersand, a percent sign and an equals sign would each break a query that did
    // not escape them.
    options.mKey = QStringList{"a b", "c&d", "50%=x"};
    options.mTime = QStringLiteral("time:timestamp");
    // Ten minutes in milliseconds. The query counts the gap in seconds, so a whole number of them
    // comes back unchanged.
    options.mGapMs = 600000;
    CsvOptions back;
    QVERIFY(back.fromQuery(options.toQuery()));
    QVERIFY(back == options);
    // Defaults are left out, so options nobody changed give an empty query.
    QCOMPARE(CsvOptions().toQuery(), QString());
    // A plus sign is not left for a reader that takes it for a space.
    QVERIFY(!options.toQuery().contains(QLatin1Char('+')));
}

void TestCsvLog::preview()
{
    QFile file(dataFile("action.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const CsvLogReader::Preview preview = CsvLogReader::preview(&file, CsvOptions(), 20);
    QCOMPARE(preview.mShape, CsvShape::Action);
    QCOMPARE(preview.mDelimiter, ',');
    QCOMPARE(preview.mHeader.size(), 15);
    // More than the two keys that shapes() finds in this file with the same default options, so
    // the preview's list is not one of distinct keys.
    QCOMPARE(preview.mKeys.size(), 6);
    QCOMPARE(preview.mKeys.at(1), QStringLiteral("Chrome | clickButton | save"));
    QVERIFY(preview.mError.isEmpty());
}

QTEST_GUILESS_MAIN(TestCsvLog)
#include "tst_csvlog.moc"
