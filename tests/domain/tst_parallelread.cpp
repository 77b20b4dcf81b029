// The raw read in parts on several threads must give what one parse of the
// whole text gives: the nest, the report's counts and stop, and the traces,
// whatever the text holds and wherever the parts are cut.

#include "domain/gesture.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "domain/traces.h"
#include "support/nestdescribe.h"
#include "support/shapes.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#include <atomic>

using namespace domain;

namespace {

enum Kind { Plain, Nested, Escaped, Hostile };

// A log of many small recordings over a handful of keys, alone or in one
// array, compact or spaced; Nested puts objects in recordings and in
// events, Escaped a few keys with escapes or lone backslashes from some
// recording on, Hostile a stray bracket, a byte that is no UTF-8, a NUL,
// a mark, a cut or something after the end, here and there.
QByteArray randomLog(Kind kind, quint32 seed)
{
    QRandomGenerator random(seed);
    const char* const names[] = {"Open", "Save", "R\xc3\xa9sum\xc3\xa9", "\xf0\x9f\x98\x80", "Cut", "Paste",
        "Undo", "Find", "a b", "Next"};
    const int keys = 2 + random.bounded(8);
    const bool inArray = random.bounded(3) != 0;
    const bool spaced = random.bounded(2) != 0;
    const char* const between = spaced ? ",\n  " : random.bounded(2) ? "," : "\n";
    const int recordings = 20 + random.bounded(80);
    const int escapesFrom = kind == Escaped ? random.bounded(recordings + 1) : recordings + 1;
    QByteArray out;
    if (kind == Hostile && random.bounded(6) == 0)
        out += "\xef\xbb\xbf";
    if (inArray)
        out += spaced ? "[\n  " : "[";
    for (int r = 0; r < recordings; ++r) {
        if (r)
            out += inArray ? QByteArray(between) : QByteArray(random.bounded(2) ? "\n" : between);
        out += "{";
        int depth = 1;
        const int events = random.bounded(25);
        for (int e = 0; e < events; ++e) {
            const int roll = random.bounded(100);
            if (e)
                out += spaced ? ", " : ",";
            if (kind != Plain && roll < 6 && depth < 4) {
                out += "\"meta\":{";
                ++depth;
                continue;
            }
            if (kind != Plain && roll < 10 && depth > 1) {
                out += "\"end\":1}";
                --depth;
                continue;
            }
            const char* gesture = roll < 16 ? "up" : roll < 20 ? "menu" : "down";
            QByteArray key = names[random.bounded(keys)];
            if (r >= escapesFrom && random.bounded(4) == 0) {
                const int how = random.bounded(3);
                key = how == 0 ? "J\\\"q\\\"" : how == 1 ? "C:\\\\dir" : "\\";
            }
            out += QByteArray("\"") + gesture + "\":" + (spaced ? " [" : "[") + QByteArray::number(e)
                + (spaced ? ", \"" : ",\"") + key + "\",";
            if (kind == Nested && random.bounded(20) == 0)
                out += "{\"down\":[1,\"Inner\",2,2]},";
            out += QByteArray::number(random.bounded(500)) + "," + QByteArray::number(random.bounded(400))
                + "]";
        }
        while (depth > 1) {
            out += "}";
            --depth;
        }
        out += "}";
        if (kind == Hostile && random.bounded(40) == 0) {
            const char* const bad[] = {"]", "}", "\xc3", "\xed\xa0\x80", QByteArray("\0", 1).constData(),
                "\"down\" [1,\"X\",1,1]", "[", "\"k\""};
            const int which = random.bounded(8);
            out += which == 4 ? QByteArray("\0", 1) : QByteArray(bad[which]);
        }
    }
    if (inArray)
        out += "]";
    out += "\n";
    if (kind == Hostile && random.bounded(3) == 0)
        out.chop(1 + random.bounded(qMin<qsizetype>(out.size() - 1, 300)));
    return out;
}

QString describeTraces(const Traces& traces)
{
    QStringList recordings;
    for (const TraceRecording& recording : traces.recordings()) {
        QStringList events;
        for (qint64 i = recording.mFirst; i < recording.mFirst + recording.mCount; ++i) {
            const TraceEvent& event = traces.events()[static_cast<size_t>(i)];
            events << QString::number(event.mSlot) + "/" + QString::number(event.mGesture) + "@"
                    + (hasTime(event.mTime) ? QString::number(event.mTime) : "-");
        }
        recordings << QString::number(recording.mNumber) + ":" + events.join(' ');
    }
    return recordings.join(" | ");
}

struct Outcome
{
    QString mText;
    qint64 mPartBytes = 0;
    bool mResumed = false; // the escaped read went on from a checkpoint
    bool mWhole = false; // read to the end without a stop
    qint64 mBytesRead = 0; // as progress told it at the end
};

Outcome load(LogLoader& loader, const QByteArray& log, int threads, int partThreads, qint64 partBytes)
{
    QByteArray bytes = log;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Nest nest;
    Traces traces;
    Outcome outcome;
    LoadControl control;
    control.mThreads = threads;
    control.mFilingThread = threads > 0 ? 1 : 0;
    control.mPartThreads = partThreads;
    control.mPartBytes = partBytes;
    control.mTraces = &traces;
    std::atomic<qint64> read{0};
    control.mBytesRead = &read;
    const LoadReport report = loader.load(&buffer, nest, control);
    outcome.mBytesRead = read.load();
    outcome.mWhole = !report.mStoppedEarly && report.mOutcome == LoadReport::Loaded;
    outcome.mPartBytes = report.mPartBytes;
    outcome.mResumed = report.mResumedAt >= 0;
    outcome.mText = QStringLiteral("outcome %1 mode %2 recordings %3 events %4/%5 stop %6 %7:%8 nul %9 "
                                   "unclosed %10 escapes %11:%12\n%13\n%14")
                        .arg(int(report.mOutcome))
                        .arg(int(report.mMode))
                        .arg(report.mRecordings)
                        .arg(report.mEventsRead)
                        .arg(report.mSearchedEvents)
                        .arg(report.mStoppedEarly)
                        .arg(report.mStopLine)
                        .arg(report.mStopColumn)
                        .arg(report.mStoppedAtNul)
                        .arg(report.mUnclosed)
                        .arg(report.mEscapesLine)
                        .arg(report.mEscapesColumn)
                        .arg(describe(nest), describeTraces(traces));
    return outcome;
}

} // namespace

class TestParallelRead : public QObject
{
    Q_OBJECT

private slots:
    void partsGiveTheOneParse_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("partThreads");
        QTest::addColumn<int>("minParted"); // logs of the 30 read partly in parts, at least
        QTest::newRow("plain, 1 thread") << int(Plain) << 1 << 27;
        QTest::newRow("plain, 3 threads") << int(Plain) << 3 << 27;
        QTest::newRow("nested, 2 threads") << int(Nested) << 2 << 20;
        QTest::newRow("escaped, 3 threads") << int(Escaped) << 3 << 5;
        QTest::newRow("hostile, 2 threads") << int(Hostile) << 2 << 10;
    }
    void partsGiveTheOneParse()
    {
        QFETCH(int, kind);
        QFETCH(int, partThreads);
        QFETCH(int, minParted);
        LogLoader serial;
        LogLoader pooled;
        LogLoader parted;
        int partedLogs = 0;
        for (quint32 seed = 1; seed <= 30; ++seed) {
            const QByteArray log = randomLog(Kind(kind), seed * 7919u + quint32(kind));
            // The one parse without search threads keeps no checkpoint, so
            // it tells no resumed read: the pooled one is the reference.
            const Outcome reference = load(pooled, log, 2, 0, 0);
            const QString one = load(serial, log, 0, 0, 0).mText;
            QCOMPARE(one, reference.mText);
            const qint64 partBytes = 64 + QRandomGenerator(seed).bounded(2000);
            const Outcome outcome = load(parted, log, 2, partThreads, partBytes);
            QCOMPARE(outcome.mText, reference.mText);
            // From the checkpoint's piece of text, which may begin elsewhere.
            QVERIFY(outcome.mResumed || !reference.mResumed);
            // Progress ends at the text's end, as it does in one parse.
            if (outcome.mWhole)
                QCOMPARE(outcome.mBytesRead, qint64(log.size()));
            partedLogs += outcome.mPartBytes > 0;
        }
        QVERIFY2(partedLogs >= minParted, qPrintable(QString::number(partedLogs)));
    }

    // The hostile shapes, at a size that makes several parts of some.
    void hostileShapes_data()
    {
        QTest::addColumn<QByteArray>("log");
        for (const QString& name : shapes::names())
            QTest::newRow(qPrintable(name)) << shapes::ofSize(name, 96 * 1024);
        QTest::newRow("many-keys in many recordings") << shapes::newKeyRecordings(3000);
        // One recording of more keys than go to the search threads, among
        // small ones: searched where the parts are taken in.
        QByteArray big = "[";
        for (int r = 0; r < 60; ++r) {
            big += r ? ",{" : "{";
            const int keys = r == 30 ? 4200 : 3;
            for (int k = 0; k < keys; ++k)
                big += (k ? ",\"down\":[0,\"k" : "\"down\":[0,\"k") + QByteArray::number((k + r) % (keys + 2))
                    + "\",1,2]";
            big += "}";
        }
        QTest::newRow("a recording of many keys") << big + "]";
        // Texts in UTF-16, with a mark and without: never cut.
        const QString text = QString::fromUtf8(randomLog(Plain, 5));
        QByteArray little("\xff\xfe");
        QByteArray bigEndian;
        for (const QChar c : text) {
            little += char(c.unicode() & 0xff);
            little += char(c.unicode() >> 8);
            bigEndian += char(c.unicode() >> 8);
            bigEndian += char(c.unicode() & 0xff);
        }
        QTest::newRow("UTF-16LE with a mark") << little;
        QTest::newRow("UTF-16BE without a mark") << bigEndian;
    }
    void hostileShapes()
    {
        QFETCH(QByteArray, log);
        LogLoader pooled;
        LogLoader parted;
        const QString reference = load(pooled, log, 2, 0, 0).mText;
        for (const qint64 partBytes : {qint64(700), qint64(16 * 1024)})
            QCOMPARE(load(parted, log, 2, 2, partBytes).mText, reference);
    }

    // A load that is cancelled while parts are in hand stops as a cancelled
    // load does, and the loader serves the next one.
    void cancelWhileInParts()
    {
        QByteArray log = "[";
        for (int r = 0; r < 20000; ++r)
            log += (r ? ",{" : "{") + QByteArray("\"down\":[0,\"A\",1,1],\"down\":[0,\"B\",2,2]}");
        log += "]";
        LogLoader loader;
        std::atomic<bool> cancel{true};
        QBuffer buffer(&log);
        buffer.open(QIODevice::ReadOnly);
        Nest nest;
        LoadControl control;
        control.mThreads = 2;
        control.mPartThreads = 2;
        control.mPartBytes = 4096;
        control.mCancel = &cancel;
        QCOMPARE(loader.load(&buffer, nest, control).mOutcome, LoadReport::Cancelled);
        LogLoader reference;
        QCOMPARE(load(loader, log, 2, 2, 4096).mText, load(reference, log, 2, 0, 0).mText);
    }
};

QTEST_GUILESS_MAIN(TestParallelRead)
#include "tst_parallelread.moc"
