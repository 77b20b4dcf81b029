#include "domain/analysis.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "support/nestdescribe.h"
#include "support/pipedevice.h"
#include "json/stringmode.h"

#include <QBuffer>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace domain;

namespace {

// A few bytes at a time, as a pipe may give them.
struct Pipe : PipeDevice
{
    explicit Pipe(const QByteArray& bytes)
        : PipeDevice(bytes, 7)
    {
    }
};

QString keysOf(const Nest& nest)
{
    QStringList keys;
    for (int i = 0; i < nest.count(); ++i) {
        if (const Branch* branch = nest.branch(i))
            keys << branch->mKey;
    }
    return keys.join(QLatin1Char('|'));
}

// One recording of Python's json.dump: quotes and backslashes escaped.
// Lone backslash keys written raw, then a writer that escapes: the tell is
// in the third recording, which begins on line 3, column 2.
const char* const RawThenEscaped = "[{\"down\": [0, \"\\\", 1, 2], \"down\": [0, \"A\", 3, 4], \"down\": [0, "
                                   "\"\\\", 1, 2]},\n"
                                   " {\"down\": [0, \"\\\", 1, 2], \"down\": [0, \"B\", 3, 4]},\n"
                                   " {\"down\": [0, \"J\\\"q\\\"\", 5, 6], \"down\": [0, \"C\", 7, 8]}]\n";

const char* const Dumped = "{\"down\": [0, \"Report \\\"Q3\\\" - Editor\", 1, 2], \"up\": [0, \"Report "
                           "\\\"Q3\\\" - Editor\", 1, 2], "
                           "\"down\": [0, \"C:\\\\dir\\\\file\", 3, 4], \"down\": [0, \"plain\", 5, 6]}";

} // namespace

class TestLogLoader : public QObject
{
    Q_OBJECT

private slots:
    void stringMode_data();
    void stringMode();
    void stopPosition_data();
    void stopPosition();
    void cancelled();
    void bytesRead();
    void escapesBeganAt();
    void lateEscapesResume_data();
    void lateEscapesResume();
    void cutOffKeepsItsEvents_data();
    void cutOffKeepsItsEvents();
    void budgetSpentIsTold_data();
    void budgetSpentIsTold();
};

void TestLogLoader::stringMode_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("mode"); // json::StringMode of the kept read
    QTest::addColumn<qint64>("events");
    QTest::addColumn<QString>("keys");

    const int raw = int(json::StringMode::Raw);
    const int escaped = int(json::StringMode::Escaped);
    QTest::newRow("written with escapes")
        << QByteArray(Dumped) << escaped << qint64(4) << "Report \"Q3\" - Editor|C:\\dir\\file|plain";
    QTest::newRow("the same written raw") << QByteArray(
        "{\"down\": [0, \"Report Q3 - Editor\", 1, 2], \"up\": [0, \"Report Q3 - Editor\", 1, 2], "
        "\"down\": [0, \"C:\\dir\\file\", 3, 4], \"down\": [0, \"plain\", 5, 6]}")
                                          << raw << qint64(4) << "Report Q3 - Editor|C:\\dir\\file|plain";
    QTest::newRow("lone backslash key stays raw") << QByteArray(
        "{\"down\": [0, \"\\\", 1, 2], \"down\": [0, \"A\", 3, 4], \"down\": [0, \"\\\", 1, 2]}")
                                                  << raw << qint64(3) << "\\|A";
    QTest::newRow("escaped backslash at a key's end reads raw")
        << QByteArray("{\"down\": [0, \"C:\\\\\", 1, 2]}") << raw << qint64(1) << "C:\\\\";
    QTest::newRow("cut off raw log with a backslash key stays raw")
        << QByteArray("[{\"down\": [0, \"\\\", 1, 2], \"down\": [0, \"A\", 3, 4]}, {\"down\": [0, \"B") << raw
        << qint64(2) << "\\|A";
    QTest::newRow("stop without a tell, escaped files more")
        << QByteArray("{\"down\": [0, \"a\\\"]\", 1, 2], \"down\": [0, \"B\", 3, 4]}") << escaped << qint64(2)
        << "a\"]|B";
    QTest::newRow("raw, then escaped")
        << QByteArray(RawThenEscaped) << int(json::StringMode::Mixed) << qint64(7) << "\\|A|B|J\"q\"|C";
    // Escapes from the first recording on: nothing raw to keep.
    QTest::newRow("escaped from the start, lone backslash after")
        << QByteArray("[{\"down\": [0, \"J\\\"q\\\"\", 5, 6]}, {\"down\": [0, \"\\\\\", 1, 2]}]") << escaped
        << qint64(2) << "J\"q\"|\\";
    QTest::newRow("empty") << QByteArray() << raw << qint64(0) << QString();
}

// Through a file's face and a pipe's: the second read starts from the start.
void TestLogLoader::stringMode()
{
    QFETCH(QByteArray, log);
    QFETCH(int, mode);
    QFETCH(qint64, events);
    QFETCH(QString, keys);

    LogLoader loader;
    for (const bool sequential : {false, true}) {
        QBuffer buffer(&log);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        Pipe pipe(log);
        Nest nest;
        const LoadReport report = loader.load(sequential ? static_cast<QIODevice*>(&pipe) : &buffer, nest);
        QCOMPARE(report.mOutcome, LoadReport::Loaded);
        QCOMPARE(int(report.mMode), mode);
        QCOMPARE(report.mEventsRead, events);
        QCOMPARE(keysOf(nest), keys);
    }
}

void TestLogLoader::stopPosition_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<qint64>("column");

    QTest::newRow("whole") << QByteArray("{\"down\": [0, \"A\", 1, 2]}\n") << false << qint64(0) << qint64(0);
    QTest::newRow("cut off") << QByteArray("[{\"down\": [0, \"A\", 1, 2]},\n {\"down\": [0, \"B") << true
                             << qint64(2) << qint64(15);
    QTest::newRow("stray closer") << QByteArray("{}\r\n}") << true << qint64(2) << qint64(1);
    // The kept read's position: the escaped one, which reads to its end.
    QTest::newRow("tell, then whole") << QByteArray(Dumped) << false << qint64(0) << qint64(0);
    QTest::newRow("tell, then cut off")
        << QByteArray("{\"down\": [0, \"a \\\"b\\\"\", 1, 2],\n\"x\": \"") << true << qint64(2) << qint64(6);
}

void TestLogLoader::stopPosition()
{
    QFETCH(QByteArray, log);
    QFETCH(bool, stopped);
    QFETCH(qint64, line);
    QFETCH(qint64, column);

    LogLoader loader;
    QBuffer buffer(&log);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    Nest nest;
    const LoadReport report = loader.load(&buffer, nest);
    QCOMPARE(report.mStoppedEarly, stopped);
    QCOMPARE(report.mStopLine, line);
    QCOMPARE(report.mStopColumn, column);
}

// The place where escapes began, through a file's face (counted again from
// the start) and a pipe's (counted as it goes), on one thread and on several.
void TestLogLoader::escapesBeganAt()
{
    QByteArray log(RawThenEscaped);
    LogLoader loader;
    for (const bool sequential : {false, true}) {
        for (const int threads : {0, 2}) {
            QBuffer buffer(&log);
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            Pipe pipe(log);
            LoadControl control;
            control.mThreads = threads;
            control.mFilingThread = threads > 0 ? 1 : 0;
            Nest nest;
            const LoadReport report
                = loader.load(sequential ? static_cast<QIODevice*>(&pipe) : &buffer, nest, control);
            QCOMPARE(int(report.mMode), int(json::StringMode::Mixed));
            QCOMPARE(report.mEscapesLine, qint64(3));
            QCOMPARE(report.mEscapesColumn, qint64(2));
            QVERIFY(!report.mStoppedEarly);
            QVERIFY(!report.mUnclosed);
        }
    }
}

namespace {

// Recordings of keys drawn from a few, some with an object inside, joined in
// an array; escaped: keys with escaped quotes and backslashes from recording
// escapedFrom on (-1: none); loneFrom: a key that is a raw lone backslash in
// that recording (-1: none).
QByteArray lateLog(int recordings, int escapedFrom, int loneFrom, quint32 seed)
{
    const char* const keys[] = {"Open", "Save", "Next", "Find", "R\xc3\xa9sum\xc3\xa9",
        "\xf0\x9f\x98\x80 Emoji", "Bold", "Cut", "Paste", "Undo"};
    quint32 state = seed;
    const auto next = [&](quint32 n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    QByteArray log = "[";
    for (int r = 0; r < recordings; ++r) {
        log += r ? ",\n{" : "{";
        const int events = 3 + int(next(12));
        for (int e = 0; e < events; ++e) {
            if (e)
                log += ", ";
            if (e == 4 && next(3) == 0) {
                log += "\"meta\": {\"down\": [0, \"Inner\", 1, 1], \"up\": [0, \"Inner\", 1, 1]}, ";
            }
            QByteArray key = keys[next(10)];
            if (r == loneFrom && e == 1)
                key = "\\";
            else if (escapedFrom >= 0 && r >= escapedFrom && e == 2)
                key = next(2) ? "J\\\"q\\\"" : "C:\\\\dir";
            // One draw a statement: the order of an expression's operands is the compiler's.
            const bool menu = next(5) == 0;
            const quint32 x = next(500);
            const quint32 y = next(400);
            log += (menu ? "\"menu\": [" : "\"down\": [") + QByteArray::number(e) + ", \"" + key + "\", "
                + QByteArray::number(x) + ", " + QByteArray::number(y) + "]";
        }
        log += "}";
    }
    return log + "]\n";
}

QString outcomeOf(const LoadReport& report, const Nest& nest)
{
    return QStringLiteral("mode %1 recordings %8 events %2/%3 stop %4:%5 unclosed %6 | %7")
        .arg(int(report.mMode))
        .arg(report.mEventsRead)
        .arg(report.mSearchedEvents)
        .arg(report.mStopLine)
        .arg(report.mStopColumn)
        .arg(report.mUnclosed)
        .arg(describe(nest))
        .arg(report.mRecordings);
}

} // namespace

// An escaped read that goes on from the raw read's checkpoint makes what
// a read of the whole text with escapes makes (one thread, no checkpoint),
// through a file's face and a pipe's, with and without a filing thread.
void TestLogLoader::lateEscapesResume_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<bool>("resumed"); // from a checkpoint past the start
    QTest::newRow("escapes in the last recordings") << lateLog(3000, 2990, -1, 1) << true;
    QTest::newRow("escapes in the last one, cut off in it") << lateLog(3000, 2998, -1, 2).chopped(12) << true;
    QTest::newRow("escapes from the middle") << lateLog(3000, 1500, -1, 3) << true;
    QTest::newRow("escapes from the start") << lateLog(300, 0, -1, 4) << false;
    // The lone backslash makes the checkpoint; the escaped read from there
    // swallows the structure, so the text is read mixed.
    QTest::newRow("lone backslash, then escapes") << lateLog(3000, 2990, 2000, 5) << false;
    QTest::newRow("no escapes") << lateLog(3000, -1, -1, 6) << false;
    // A bracket that closes an object as an array leaves the reader inside
    // a recording the parser has closed: no checkpoint can be trusted.
    QTest::newRow("object closed by a bracket before") << lateLog(3000, -1, -1, 7).chopped(2)
            + ",[{\"down\": [0, \"X\", 2, 2]],\n{\"down\": [0, \"B\", 3, 3], "
              "\"down\": [0, \"J\\\"q\\\"\", 4, 4]}]\n" << false;
}

void TestLogLoader::lateEscapesResume()
{
    QFETCH(QByteArray, log);
    QFETCH(bool, resumed);
    LogLoader loader;
    QString reference;
    for (const bool sequential : {false, true}) {
        for (const int threads : {0, 2}) {
            for (const int filing : {0, 1}) {
                if (threads == 0 && (filing || sequential))
                    continue;
                QBuffer buffer(&log);
                QVERIFY(buffer.open(QIODevice::ReadOnly));
                Pipe pipe(log);
                LoadControl control;
                control.mThreads = threads;
                control.mFilingThread = filing;
                Nest nest;
                const LoadReport report
                    = loader.load(sequential ? static_cast<QIODevice*>(&pipe) : &buffer, nest, control);
                QCOMPARE(report.mOutcome, LoadReport::Loaded);
                const QString outcome = outcomeOf(report, nest);
                if (threads == 0) {
                    QCOMPARE(report.mResumedAt, qint64(-1));
                    reference = outcome;
                    continue;
                }
                QCOMPARE(outcome, reference);
                QCOMPARE(report.mResumedAt > 0, resumed);
            }
        }
    }
}

void TestLogLoader::cancelled()
{
    QByteArray log(Dumped);
    QBuffer buffer(&log);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const std::atomic<bool> cancel{true};
    LoadControl control;
    control.mCancel = &cancel;
    LogLoader loader;
    Nest nest;
    const LoadReport report = loader.load(&buffer, nest, control);
    QCOMPARE(report.mOutcome, LoadReport::Cancelled);
    QVERIFY(!report.mStoppedEarly);
}

void TestLogLoader::bytesRead()
{
    QByteArray log(Dumped);
    QBuffer buffer(&log);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    std::atomic<qint64> read{0};
    LoadControl control;
    control.mBytesRead = &read;
    LogLoader loader;
    Nest nest;
    QCOMPARE(loader.load(&buffer, nest, control).mOutcome, LoadReport::Loaded);
    QCOMPARE(read.load(), qint64(log.size()));
}

// A log cut off in its last recording: the event being read is dropped, the
// recordings left open are closed where the text ends, innermost first, and
// the count of events read is what the nest holds. On every road: one
// thread, a filing thread, search threads.
void TestLogLoader::cutOffKeepsItsEvents_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("unclosed");
    QTest::addColumn<qint64>("events");
    QTest::addColumn<QString>("keys");
    const QByteArray head
        = "[{\"down\": [0, \"A\", 1, 2], \"down\": [0, \"B\", 3, 4]}, {\"down\": [0, \"C\", 1, 2], "
          "\"down\": [0, \"A";
    QTest::newRow("between events") << head + "\", 1, 2], " << false << true << qint64(4) << "A|B|C";
    QTest::newRow("inside an event") << head + "\", 1" << false << true << qint64(3) << "A|B|C";
    QTest::newRow("inside a key") << head << true << true << qint64(3) << "A|B|C";
    QTest::newRow("inner recording left open") << QByteArray(
        "{\"down\": [0, \"A\", 1, 2], \"m\": {\"down\": [0, \"B\", 3, 4], \"down\": [0, \"B\", 3, 4]")
                                               << false << true << qint64(3) << "A|B";
    QTest::newRow("inside an event around an object")
        << QByteArray("{\"down\": [0, \"A\", 1, 2], \"down\": [0, \"Gone\", {\"up\": [0, \"U\", 5, 5]}, 1")
        << false << true << qint64(2) << "A|U";
    QTest::newRow("stray bracket inside a recording")
        << QByteArray("{\"down\": [0, \"A\", 1, 2], \"x\": [1]]") << true << true << qint64(1) << "A";
    QTest::newRow("whole") << QByteArray("{\"down\": [0, \"A\", 1, 2]}") << false << false << qint64(1)
                           << "A";
}

void TestLogLoader::cutOffKeepsItsEvents()
{
    QFETCH(QByteArray, log);
    QFETCH(bool, stopped);
    QFETCH(bool, unclosed);
    QFETCH(qint64, events);
    QFETCH(QString, keys);
    LogLoader loader;
    for (const int threads : {0, 2}) {
        for (const int filing : {0, 1}) {
            QBuffer buffer(&log);
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            LoadControl control;
            control.mThreads = threads;
            control.mFilingThread = filing;
            Nest nest;
            const LoadReport report = loader.load(&buffer, nest, control);
            QCOMPARE(report.mOutcome, LoadReport::Loaded);
            QCOMPARE(report.mStoppedEarly, stopped);
            QCOMPARE(report.mUnclosed, unclosed);
            QCOMPARE(report.mEventsRead, events);
            QCOMPARE(keysOf(nest), keys);
            for (int i = 0; i < nest.count(); ++i)
                QVERIFY(nest.branch(i) && nest.branch(i)->hasKey());
        }
    }
}

namespace {

// Stands for a search that ran out of its time, every time or never.
class BudgetAnalysis : public Analysis
{
public:
    explicit BudgetAnalysis(bool spent)
        : mSpent(spent)
    {
    }
    bool budgetSpent() const override { return mSpent; }
    const bool mSpent;
};

} // namespace

void TestLogLoader::budgetSpentIsTold_data()
{
    QTest::addColumn<bool>("spent");
    QTest::newRow("spent") << true;
    QTest::newRow("not spent") << false;
}

void TestLogLoader::budgetSpentIsTold()
{
    QFETCH(bool, spent);
    QByteArray log(Dumped);
    QBuffer buffer(&log);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    BudgetAnalysis analysis(spent);
    LogLoader loader(&analysis);
    Nest nest;
    QCOMPARE(loader.load(&buffer, nest).mBudgetSpent, spent);
}

QTEST_GUILESS_MAIN(TestLogLoader)
#include "tst_logloader.moc"
