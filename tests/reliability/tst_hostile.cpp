// Hostile input over the two ways into the reading road: the command-line
// analyser and the viewer's loader. Every row must end without a crash or
// hang, with the exit status and output the tool promises, and the loader
// must go on serving the next request. Whatever the input, a load costs at
// most four times the file plus 250 MB of peak resident memory, and a file
// under 4 MB loads within 10 s plus the search budget of its recordings.

#include "reliability/loadsupport.h"
#include "support/nestdescribe.h"
#include "support/resident.h"
#include "support/shapes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace reliability;

namespace {

struct Run
{
    bool finished = false;
    int status = -1;
    QByteArray out;
    QByteArray err;
    qint64 peakBytes = 0; // the tool's own peak resident memory
    qint64 testBytes = 0; // the test's resident size at the fork
    qint64 ms = 0;
};

// Runs varnelle-analyze --compact on path as a child of its own and notes
// its peak resident memory. A forked child starts with the pages the test
// holds, which the kernel counts into the child's peak: so the test gives
// back what it freed first, and the peak is the tool's own whenever it is
// above the test's size at the fork (it is, on any row that matters).
// varnelle-analyze over path, with --compact or, with summary, --summary.
Run analyze(const QString& path, bool summary = false, bool routines = false)
{
    Run run;
    QTemporaryDir dir;
    if (!dir.isValid())
        return run;
    const QByteArray outPath = QFile::encodeName(dir.filePath("out"));
    const QByteArray errPath = QFile::encodeName(dir.filePath("err"));
    const QByteArray program = VARNELLE_ANALYZE;
    const QByteArray file = QFile::encodeName(path);
    char compact[] = "--compact";
    char summaryOption[] = "--summary";
    char routinesOption[] = "--routines";
    char* argv[] = {const_cast<char*>(program.constData()),
        routines      ? routinesOption
            : summary ? summaryOption
                      : compact,
        const_cast<char*>(file.constData()), nullptr};
    const int out = open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || err < 0)
        return run;
    malloc_trim(0);
    run.testBytes = residentBytes();
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only what is safe between fork and exec in a process with threads.
        if (dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        execv(argv[0], argv);
        _exit(127);
    }
    close(out);
    close(err);
    if (pid < 0)
        return run;
    // wait4 blocks, so it waits on a thread of its own while this one keeps the limit.
    int status = 0;
    rusage usage{};
    std::packaged_task<pid_t()> reap([&] { return wait4(pid, &status, 0, &usage); });
    std::future<pid_t> reaped = reap.get_future();
    std::thread waiter(std::move(reap));
    if (reaped.wait_for(std::chrono::milliseconds(WaitMs)) != std::future_status::ready)
        kill(pid, SIGKILL);
    waiter.join();
    run.ms = timer.elapsed();
    if (reaped.get() != pid || !WIFEXITED(status))
        return run;
    run.finished = true;
    run.status = WEXITSTATUS(status);
    run.peakBytes = static_cast<qint64>(usage.ru_maxrss) * 1024;
    QFile outFile(QFile::decodeName(outPath));
    QFile errFile(QFile::decodeName(errPath));
    if (outFile.open(QIODevice::ReadOnly))
        run.out = outFile.readAll();
    if (errFile.open(QIODevice::ReadOnly))
        run.err = errFile.readAll();
    return run;
}

const qint64 MB = 1024 * 1024;

// What any load may cost in memory. How long it takes is for the benchmarks
// (the hostile shapes' rows of bench.sh), not for a test on a shared machine.
qint64 memoryBound(qint64 fileBytes)
{
    return 4 * fileBytes + 250 * MB;
}

// Bounds mean nothing under a sanitizer's allocator and its slower code.
bool boundsHold()
{
    return !skipHeavy();
}

// Empty when peakBytes keeps the bound.
QString boundFault(qint64 fileBytes, qint64 peakBytes)
{
    if (!boundsHold())
        return QString();
    if (peakBytes > memoryBound(fileBytes))
        return QStringLiteral("peak resident memory %1 MB over the bound of %2 MB (file %3 KB)")
            .arg(peakBytes / MB)
            .arg(memoryBound(fileBytes) / MB)
            .arg(fileBytes / 1024);
    return QString();
}

// Empty when a and b are equal, else where they part, with some context
// (whole nests are too long for a message).
QString firstDifference(const QString& a, const QString& b)
{
    if (a == b)
        return QString();
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 60);
    return QStringLiteral("the nests part at character %1 of %2 and %3:\n  %4\n  %5")
        .arg(at)
        .arg(a.size())
        .arg(b.size())
        .arg(a.mid(from, 160), b.mid(from, 160));
}

// A nest in the form of support/nestdescribe.h, from varnelle-analyze's JSON.
QString describeJson(const QByteArray& json)
{
    const QHash<QString, int> gestures{{"none", -1}, {"down", 1}, {"up", 2}, {"menu", 3}};
    QStringList parts;
    for (const QJsonValue& value : QJsonDocument::fromJson(json).object().value("branches").toArray()) {
        const QJsonObject branch = value.toObject();
        QStringList patterns;
        for (const QJsonValue& p : branch.value("patterns").toArray()) {
            QStringList steps;
            for (const QJsonValue& step : p.toObject().value("steps").toArray())
                steps << QString::number(step.toInt());
            patterns << steps.join('-') + '*' + QString::number(p.toObject().value("count").toInt());
        }
        const QJsonArray r = branch.value("rect").toArray();
        parts << QString("%1/%2/%3,%4,%5,%6/%7")
                     .arg(branch.value("key").toString())
                     .arg(gestures.value(branch.value("gesture").toString()))
                     .arg(exactNumber(r[0].toDouble()), exactNumber(r[1].toDouble()),
                         exactNumber(r[2].toDouble()), exactNumber(r[3].toDouble()))
                     .arg(patterns.join(','));
    }
    return parts.join(" | ");
}

// Text as the loader decodes it, for the expected keys.
QString decoded(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder(bytes);
}

QByteArray utf16WithMark(const QString& text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xfe\xff", 2) : QByteArray("\xff\xfe", 2);
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xff);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

const int MillionEventKeys = 40;

QByteArray millionEvents()
{
    // One recording over a few keys in a seeded random order: far too many
    // cycles to search in the budget.
    QRandomGenerator random(17);
    QByteArray text = "{";
    text.reserve(32 * 1024 * 1024);
    for (int i = 0; i < 1000000; ++i) {
        if (i)
            text += ',';
        text += "\"down\":[" + QByteArray::number(i) + ",\"K"
            + QByteArray::number(random.bounded(MillionEventKeys)) + "\","
            + QByteArray::number(random.bounded(800)) + ',' + QByteArray::number(random.bounded(600)) + ']';
    }
    return text + "}";
}

const int FiftyMegabytes = 50 * 1024 * 1024;

// The hostile shapes at sizes for the suite: each large enough that today's
// faults (memory square in the events, lost nested events, time in the slots
// of all known keys) break a bound, small enough to stay under a minute and
// a gigabyte even so. VARNELLE_HOSTILE_FULL=1 adds every shape at 1 and 4 MB.
const int AlternationEvents = 16000;
const int NestedRecordings = 2000;
const int DeepObjects = 1500;
const int TinyRecordings = 1000;
const int TinyKnownKeys = 60000;
const int PeriodicEvents = 200000;
const int Period = 3000;
const qint64 OpenRunBytes = 4 * MB;

// The content of every opening row, made when a row first asks for it.
QByteArray content(const QString& kind)
{
    if (kind == "empty")
        return QByteArray();
    if (kind == "nul-first")
        return QByteArray("\0{\"down\":[0,\"A\",1,2]}", 22);
    if (kind == "whitespace")
        return QByteArray(" \t\r\n\f\v", 6).repeated(2000);
    if (kind == "random") {
        QRandomGenerator random(4711);
        QByteArray bytes(1024 * 1024, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(random.bounded(256));
        return bytes;
    }
    if (kind == "invalid-utf8")
        return "{\"down\":[0,\"A\xff\",1,2],\"down\":[0,\"\xc3(B\",3,4],\"down\":[0,\"\xed\xa0\x80\",5,6],"
               "\"down\":[0,\"\xf8\x88\x80\x80\x80\",7,8],\"down\":[0,\"A\xff\",9,9]}\xe2\x82";
    if (kind == "utf16le" || kind == "utf16be")
        return utf16WithMark(QStringLiteral("{\"down\":[0,\"\u00c4pfel\",1,2],\"down\":[0,\"B\",3,4],"
                                            "\"down\":[0,\"\u00c4pfel\",1,2]}"),
            kind == "utf16be");
    if (kind == "utf16le-no-mark" || kind == "utf16be-no-mark")
        return utf16WithMark(QStringLiteral("{\"down\":[0,\"\u00c4pfel\",1,2],\"down\":[0,\"B\",3,4],"
                                            "\"down\":[0,\"\u00c4pfel\",1,2]}"),
            kind == "utf16be-no-mark")
            .mid(2);
    if (kind == "zero-bytes")
        return QByteArray(4 * 1024 * 1024, '\0');
    if (kind == "cut-in-recording")
        return "[{\"down\":[0,\"A\",1,2],\"down\":[0,\"B\",3,4],\"down\":[0,\"A\",1,2]},"
               "{\"down\":[0,\"C\",5,6],\"down\":[0,\"A\",1,2],\"down\":[0,\"D\",7";
    if (kind == "unclosed-string")
        return "{\"down\":[0,\"A\",1,2]}{\"down\":[0,\"B\",3,4],\"down\":[0,\""
            + QByteArray(1024 * 1024, 'x');
    if (kind == "nested")
        return QByteArray(10 * 1000 * 1000, '[');
    if (kind == "key-50mb")
        return "{\"down\":[0,\"" + QByteArray(FiftyMegabytes, 'k') + "\",1,2],\"down\":[0,\"B\",3,4]}";
    if (kind == "million-events")
        return millionEvents();
    if (kind == "million-keys")
        return shapes::manyKeys(1000000);
    if (kind == "alternation")
        return shapes::alternation(AlternationEvents);
    if (kind == "nested-meta" || kind == "nested-meta-flat")
        return shapes::nestedMeta(NestedRecordings, kind.endsWith("-flat"));
    if (kind == "deep-objects" || kind == "deep-objects-flat")
        return shapes::deepObjects(DeepObjects, kind.endsWith("-flat"));
    if (kind == "deep-objects-50" || kind == "deep-objects-50-flat")
        return shapes::deepObjects(50, kind.endsWith("-flat"));
    if (kind == "nested-example")
        return shapes::nestedExample();
    if (kind == "tiny-recordings")
        return shapes::tinyRecordings(TinyRecordings, TinyKnownKeys);
    if (kind == "periodic")
        return shapes::periodic(PeriodicEvents, Period);
    if (kind == "open-brackets")
        return shapes::openRun(OpenRunBytes, '[');
    if (kind == "open-braces")
        return shapes::openRun(OpenRunBytes, '{');
    if (kind.startsWith("size:")) // size:NAME:MB
        return shapes::ofSize(kind.section(':', 1, 1), kind.section(':', 2).toLongLong() * MB);
    // CSV logs, told by their header line.
    if (kind == "csv-64mb-line")
        return "key,x,y\nA,1,2\nB,3,4\n" + QByteArray(64 * MB, 'z') + "\nC,5,6\n";
    if (kind == "csv-binary")
        return "key,x,y\nA,1,2\nB,3,4\n" + QByteArray("A,1,2\n").repeated(4000)
            + QByteArray("\x01\xff\x00\x7f", 4).repeated(256 * 1024);
    if (kind == "csv-ragged")
        return "key;x;y\r\nA;1;2\r\nB;3;4;5\r\nC;5;6\r\n";
    if (kind == "1e300")
        return "{\"down\":[0,\"A\",1e300,1e300],\"down\":[0,\"B\",10,20],\"down\":[0,\"A\",1e300,1e300]}";
    if (kind == "-1e300")
        return "{\"down\":[0,\"A\",-1e300,-1e300],\"down\":[0,\"B\",10,20],\"down\":[0,\"A\",-1e300,-1e300]}";
    if (kind == "1e39")
        return "{\"down\":[0,\"A\",1e39,-1e39],\"down\":[0,\"B\",10,20],\"down\":[0,\"A\",1e39,-1e39]}";
    if (kind == "3.4e38")
        return "{\"down\":[0,\"A\",3.4e38,-3.4e38],\"down\":[0,\"B\",-3.4e38,3.4e38]}";
    if (kind == "nonfinite")
        return "{\"down\":[0,\"A\",inf,nan],\"down\":[0,\"B\",-inf,-nan],\"down\":[0,\"C\",Infinity,NaN],"
               "\"down\":[0,\"D\",1e999,-1e999],\"down\":[0,\"E\",INF,+inf],\"down\":[0,\"F\",1e-400,-0]}";
    qFatal("no content for %s", qPrintable(kind));
    return QByteArray();
}

} // namespace

class tst_Hostile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    QHash<QString, QString> mMade;

    QString pathOf(const QString& kind)
    {
        if (!mMade.contains(kind)) {
            const QString path = mDir.filePath(kind + ".log");
            writeFile(path, content(kind));
            mMade.insert(kind, path);
        }
        return mMade.value(kind);
    }

    // Rows whose file opens. keys: the branch keys in index order ("*": not
    // listed, count gives how many); rect: the first branch's rectangle as
    // "left,top,width,height", or empty.
    void openingRows()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("rect");
        QTest::addColumn<bool>("heavy");
        const QStringList any{"*"};
        const QString q = QString(QChar::ReplacementCharacter);
        QTest::newRow("empty file") << "empty" << QStringList() << 0 << "" << false;
        // The text ends at the first NUL.
        QTest::newRow("first byte NUL") << "nul-first" << QStringList() << 0 << "" << false;
        QTest::newRow("only whitespace") << "whitespace" << QStringList() << 0 << "" << false;
        QTest::newRow("random bytes") << "random" << any << -1 << "" << false;
        QTest::newRow("invalid UTF-8") << "invalid-utf8"
                                       << QStringList{decoded("A\xff"), decoded("\xc3(B"),
                                              decoded("\xed\xa0\x80"), decoded("\xf8\x88\x80\x80\x80")}
                                       << 4 << "1,2,9,8" << false;
        QTest::newRow("UTF-16 LE with byte-order mark")
            << "utf16le" << QStringList{QStringLiteral("\u00c4pfel"), "B"} << 2 << "1,2,1,1" << false;
        QTest::newRow("UTF-16 BE with byte-order mark")
            << "utf16be" << QStringList{QStringLiteral("\u00c4pfel"), "B"} << 2 << "1,2,1,1" << false;
        QTest::newRow("UTF-16 LE without byte-order mark")
            << "utf16le-no-mark" << QStringList{QStringLiteral("\u00c4pfel"), "B"} << 2 << "1,2,1,1" << false;
        QTest::newRow("UTF-16 BE without byte-order mark")
            << "utf16be-no-mark" << QStringList{QStringLiteral("\u00c4pfel"), "B"} << 2 << "1,2,1,1" << false;
        // Stops at its first byte, and says so.
        QTest::newRow("4 MB of zero bytes") << "zero-bytes" << QStringList() << 0 << "" << false;
        // The second recording is closed where the text ends: C is kept and
        // the cut event D is dropped.
        QTest::newRow("cut off inside a recording")
            << "cut-in-recording" << QStringList{"A", "B", "C"} << 3 << "1,2,1,1" << false;
        // Likewise for the recording whose string never closes: B is kept.
        QTest::newRow("string that never closes")
            << "unclosed-string" << QStringList{"A", "B"} << 2 << "1,2,1,1" << false;
        QTest::newRow("10 million nested [") << "nested" << QStringList() << 0 << "" << true;
        QTest::newRow("50 MB key") << "key-50mb" << any << 2 << "1,2,1,1" << true;
        QTest::newRow("one recording of a million events")
            << "million-events" << any << MillionEventKeys << "" << true;
        QTest::newRow("a million distinct keys") << "million-keys" << any << 1000000 << "0,0,1,1" << true;
        // Coordinates beyond single precision count as not given.
        QTest::newRow("CSV with a line of 64 MB")
            << "csv-64mb-line" << QStringList{"A", "B"} << 2 << "1,2,1,1" << true;
        QTest::newRow("CSV with binary bytes")
            << "csv-binary" << QStringList{"A", "B"} << 2 << "1,2,1,1" << false;
        QTest::newRow("CSV with a ragged row") << "csv-ragged" << QStringList{"A"} << 1 << "1,2,1,1" << false;
        QTest::newRow("coordinates 1e300") << "1e300" << QStringList{"A", "B"} << 2 << "0,0,0,0" << false;
        QTest::newRow("coordinates -1e300") << "-1e300" << QStringList{"A", "B"} << 2 << "0,0,0,0" << false;
        QTest::newRow("coordinates 1e39") << "1e39" << QStringList{"A", "B"} << 2 << "0,0,0,0" << false;
        QTest::newRow("coordinates near the single-precision limit")
            << "3.4e38" << QStringList{"A", "B"} << 2 << "" << false;
        QTest::newRow("inf and nan spellings")
            << "nonfinite" << QStringList{"A", "B", "C", "D", "E", "F"} << 6 << "0,0,0,0" << false;
    }

    static QString rectText(const QRectF& r)
    {
        return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
    }

    void checkKeys(const QStringList& actual, const QStringList& keys, int count)
    {
        if (count >= 0)
            QCOMPARE(actual.size(), count);
        if (keys != QStringList{"*"})
            QCOMPARE(actual, keys);
    }

private slots:
    void initTestCase() { QVERIFY(mDir.isValid()); }

    // Routine discovery over every shape ends, and within the load's bounds.
    void analyzeRoutines_data() { openingRows(); }
    void analyzeRoutines()
    {
        QFETCH(QString, kind);
        QFETCH(bool, heavy);
        if (heavy && skipHeavy())
            QSKIP("heavy row: run in the plain suite only");
        const Run run = analyze(pathOf(kind), false, true);
        QVERIFY2(run.finished, "varnelle-analyze --routines crashed or hung");
        QCOMPARE(run.status, 0);
        const QString bound = boundFault(QFileInfo(pathOf(kind)).size(), run.peakBytes);
        QVERIFY2(bound.isEmpty(), qPrintable(bound));
    }

    void analyzeOpening_data() { openingRows(); }
    void analyzeOpening()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, keys);
        QFETCH(int, count);
        QFETCH(QString, rect);
        QFETCH(bool, heavy);
        if (heavy && skipHeavy())
            QSKIP("heavy row: run in the plain suite only");

        const Run run = analyze(pathOf(kind));
        QVERIFY2(run.finished, "varnelle-analyze crashed or hung");
        QCOMPARE(run.status, 0);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
        QCOMPARE(error.errorString(), QJsonParseError().errorString());
        QVERIFY(document.isObject());
        // A read that stops early says where, once; besides, only what made
        // it stop (a NUL) and a recording left open are said.
        const QJsonObject stopped = document.object().value("stopped").toObject();
        QStringList lines = QString::fromUtf8(run.err).split('\n');
        QCOMPARE(lines.takeLast(), QString());
        if (!stopped.isEmpty()) {
            const QString warning = QStringLiteral("%1:%2:%3: reading stopped here (")
                                        .arg(pathOf(kind))
                                        .arg(stopped.value("line").toInteger())
                                        .arg(stopped.value("column").toInteger());
            QVERIFY2(!lines.isEmpty() && lines.takeFirst().startsWith(warning), run.err.constData());
        }
        const QRegularExpression note(
            QStringLiteral("^%1: (it holds a NUL character, so it is not UTF-8 text|"
                           "the last recording was not closed \\([0-9]+ events read\\))$")
                .arg(QRegularExpression::escape(pathOf(kind))));
        for (const QString& line : lines)
            QVERIFY2(note.match(line).hasMatch(), run.err.constData());
        const QJsonArray branches = document.object().value("branches").toArray();
        QStringList actual;
        for (const QJsonValue& value : branches) {
            const QJsonObject branch = value.toObject();
            actual << branch.value("key").toString();
            for (const QJsonValue& edge : branch.value("rect").toArray())
                QVERIFY2(edge.isDouble() && std::isfinite(edge.toDouble()), "a rectangle that is not finite");
        }
        checkKeys(actual, keys, count);
        if (QTest::currentTestFailed())
            return;
        if (!rect.isEmpty()) {
            const QJsonArray r = branches.first().toObject().value("rect").toArray();
            QCOMPARE(
                rectText(QRectF(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble())), rect);
        }
        if (kind == "key-50mb")
            QCOMPARE(actual.first().size(), FiftyMegabytes);
        const QString bound = boundFault(QFileInfo(pathOf(kind)).size(), run.peakBytes);
        QVERIFY2(bound.isEmpty(), qPrintable(bound));
    }

    void loaderOpening_data() { openingRows(); }
    void loaderOpening()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, keys);
        QFETCH(int, count);
        QFETCH(QString, rect);
        QFETCH(bool, heavy);
        if (heavy && skipHeavy())
            QSKIP("heavy row: run in the plain suite only");

        GateAnalysis analysis;
        Relay relay;
        TestLoader loader(&analysis);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        const QUrl url = QUrl::fromLocalFile(pathOf(kind));
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        QVERIFY(loader.request(url));
        QVERIFY(waitForCount(spy, 1));
        const qint64 loadMs = timer.elapsed();

        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));
        const qint64 peak = peakResident();
        QCOMPARE(taken, url);
        const QString fault = faultOf(nest);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        checkKeys(keysOf(nest), keys, count);
        if (QTest::currentTestFailed())
            return;
        if (!rect.isEmpty())
            QCOMPARE(rectText(nest.branch(0)->mRect), rect);
        if (kind == "key-50mb")
            QCOMPARE(nest.branch(0)->mKey.size(), FiftyMegabytes);
        if (kind == "million-events") {
            // The search gave up on its budget rather than running to its
            // distance limit. How long that took is for the benchmarks to
            // judge, not a test; it is printed for the reader of the log.
            QVERIFY2(analysis.mLastReached < analysis.mLastLength, "the search ran to the end");
            qInfo("search %lld ms, whole load %lld ms (budget %d ms)", qint64(analysis.mLongestMs),
                qint64(loadMs), domain::CycleBuilderIterative::BudgetMs);
        }
        const QString bound = boundFault(QFileInfo(pathOf(kind)).size(), peak);
        QVERIFY2(bound.isEmpty(), qPrintable(bound));

        // The worker goes on with the next request.
        const QUrl good = writeFile(mDir.filePath("good-after-" + kind), recording({"Good", "Next", "Good"}));
        QVERIFY(loader.request(good));
        QVERIFY(waitForCount(spy, 2));
        QVERIFY(loader.takeResult(nest, taken));
        QCOMPARE(taken, good);
        QCOMPARE(keysOf(nest), QStringList({"Good", "Next"}));
        QVERIFY(nest.branch(0)->hasPatterns());
    }

    // The hostile shapes, each with the bound of every load and, where
    // given, what it must read as. expected: empty for nothing more, "=KIND"
    // for the nest of KIND's file (a nested shape's flat equivalent), else
    // the nest in the form of support/nestdescribe.h.
    void boundRows()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("heavy");
        QTest::newRow("one key alternating with two others") << "alternation" << QString() << true;
        QTest::newRow("recordings carrying a nested object")
            << "nested-meta" << QString("=nested-meta-flat") << false;
        QTest::newRow("objects nested 50 deep")
            << "deep-objects-50" << QString("=deep-objects-50-flat") << false;
        QTest::newRow("objects nested 1500 deep") << "deep-objects" << QString("=deep-objects-flat") << true;
        QTest::newRow("an object inside a recording")
            << "nested-example"
            << QString("A/1/1,1,1,1/ | B/1/2,2,1,1/1-2-1*0 | C/1/3,3,1,1/2-3-2*0 | D/1/4,4,1,1/") << false;
        // The first recording names every key once: far too many distances to
        // scan in the budget.
        QTest::newRow("tiny recordings over many known keys") << "tiny-recordings" << QString() << true;
        QTest::newRow("one long recording with a long period") << "periodic" << QString() << true;
        QTest::newRow("4 MB of [") << "open-brackets" << QString() << true;
        QTest::newRow("4 MB of {") << "open-braces" << QString() << true;
        if (!qEnvironmentVariableIsSet("VARNELLE_HOSTILE_FULL"))
            return;
        for (const QString& shape : shapes::names()) {
            for (const int mb : {1, 4})
                QTest::addRow("%s at %d MB", qPrintable(shape), mb)
                    << QStringLiteral("size:%1:%2").arg(shape).arg(mb) << QString() << true;
        }
    }

    void analyzeBounds_data() { boundRows(); }
    void analyzeBounds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QFETCH(bool, heavy);
        if (heavy && skipHeavy())
            QSKIP("heavy row: run in the plain suite only");
        const QString path = pathOf(kind);
        const Run run = analyze(path);
        QVERIFY2(run.finished, "varnelle-analyze crashed or hung");
        qInfo("%lld ms, peak resident %lld MB (test at the fork: %lld MB), exit status %d, file %lld KB",
            run.ms, run.peakBytes / MB, run.testBytes / MB, run.status, QFileInfo(path).size() / 1024);
        QCOMPARE(run.status, 0);
        // A shape that ends inside its recordings says so, and nothing else.
        const QRegularExpression unclosed(
            QStringLiteral("^(%1: the last recording was not closed \\([0-9]+ events read\\)\n)?$")
                .arg(QRegularExpression::escape(path)));
        QVERIFY2(unclosed.match(QString::fromUtf8(run.err)).hasMatch(), run.err.constData());
        if (expected.startsWith('=')) {
            const Run flat = analyze(pathOf(expected.mid(1)));
            QCOMPARE(flat.status, 0);
            const QString difference = firstDifference(describeJson(run.out), describeJson(flat.out));
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        } else if (!expected.isEmpty()) {
            QCOMPARE(describeJson(run.out), expected);
        }
        // The bound holds for the document and for the summary alike.
        const QString bound = boundFault(QFileInfo(path).size(), run.peakBytes);
        QVERIFY2(bound.isEmpty(), qPrintable(bound));
        const Run summary = analyze(path, true);
        QCOMPARE(summary.status, 0);
        const QString summaryBound = boundFault(QFileInfo(path).size(), summary.peakBytes);
        QVERIFY2(summaryBound.isEmpty(), qPrintable(summaryBound));
    }

    void loaderBounds_data() { boundRows(); }
    void loaderBounds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QFETCH(bool, heavy);
        if (heavy && skipHeavy())
            QSKIP("heavy row: run in the plain suite only");
        GateAnalysis analysis;
        Relay relay;
        TestLoader loader(&analysis);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        const QString path = pathOf(kind);
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        QVERIFY(loader.request(QUrl::fromLocalFile(path)));
        QVERIFY(waitForCount(spy, 1));
        const qint64 loadMs = timer.elapsed();
        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));
        const qint64 peak = peakResident();
        qInfo("%lld ms, longest search %lld ms, peak resident %lld MB, file %lld KB", loadMs,
            qint64(analysis.mLongestMs), peak / MB, QFileInfo(path).size() / 1024);
        const QString fault = faultOf(nest);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        if (expected.startsWith('=')) {
            QVERIFY(loader.request(QUrl::fromLocalFile(pathOf(expected.mid(1)))));
            QVERIFY(waitForCount(spy, 2));
            domain::Nest flat;
            QVERIFY(loader.takeResult(flat, taken));
            const QString difference = firstDifference(describe(nest), describe(flat));
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        } else if (!expected.isEmpty()) {
            QCOMPARE(describe(nest), expected);
        }
        const QString bound = boundFault(QFileInfo(path).size(), peak);
        QVERIFY2(bound.isEmpty(), qPrintable(bound));
    }

    void cannotOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a directory as the file") << "directory";
        QTest::newRow("a file without read permission") << "unreadable";
        QTest::newRow("a file deleted between request and load") << "deleted";
    }

    void analyzeCannotOpen_data() { cannotOpen_data(); }
    void analyzeCannotOpen()
    {
        QFETCH(QString, kind);
        QString path;
        if (kind == "directory") {
            path = mDir.filePath("a-directory");
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "unreadable") {
            if (geteuid() == 0)
                QSKIP("running as root, which reads any file whatever its permissions");
            path = mDir.filePath("unreadable.log");
            writeFile(path, recording({"A", "B", "A"}));
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        } else {
            path = mDir.filePath("deleted.log");
            writeFile(path, recording({"A", "B", "A"}));
            QVERIFY(QFile::remove(path));
        }
        const Run run = analyze(path);
        QVERIFY2(run.finished, "varnelle-analyze crashed or hung");
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.startsWith("varnelle-analyze: cannot open "), run.err.constData());
    }

    void loaderCannotOpen_data() { cannotOpen_data(); }
    void loaderCannotOpen()
    {
        QFETCH(QString, kind);
        GateAnalysis analysis;
        Relay relay;
        TestLoader loader(&analysis);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);

        // The worker is held inside a first load; the bad request stops it,
        // and is a failure of its own, told by its signal.
        analysis.mHoldNext = true;
        const QUrl before = writeFile(mDir.filePath("before-" + kind), recording({"Before"}));
        QVERIFY(loader.request(before));
        QVERIFY(analysis.mEntered.tryAcquire(1, WaitMs));

        QString path;
        if (kind == "directory") {
            path = mDir.filePath("loader-directory");
            QVERIFY(QDir().mkpath(path));
            QVERIFY(loader.request(QUrl::fromLocalFile(path)));
        } else if (kind == "unreadable") {
            analysis.mGate.release();
            if (geteuid() == 0)
                QSKIP("running as root, which reads any file whatever its permissions");
            path = mDir.filePath("loader-unreadable.log");
            writeFile(path, recording({"A", "B", "A"}));
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
            QVERIFY(loader.request(QUrl::fromLocalFile(path)));
        } else {
            path = mDir.filePath("loader-deleted.log");
            writeFile(path, recording({"A", "B", "A"}));
            QVERIFY(loader.request(QUrl::fromLocalFile(path)));
            QVERIFY(QFile::remove(path));
        }
        analysis.mGate.release();
        QUrl failed;
        domain::LoadReport report;
        QVERIFY(waitForCount(spy, 1));
        domain::Nest kept;
        QCOMPARE(loader.takeResult(kept, failed, report), ui::LoadThread::Take::NotLoaded);
        QCOMPARE(failed, QUrl::fromLocalFile(path));
        QCOMPARE(report.mOutcome, domain::LoadReport::CannotOpen);

        const QUrl after = writeFile(mDir.filePath("after-" + kind), recording({"After", "Then", "After"}));
        QVERIFY(loader.request(after));
        QVERIFY(waitForCount(spy, 2));
        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));
        QCOMPARE(taken, after);
        QCOMPARE(keysOf(nest), QStringList({"After", "Then"}));
        // The stopped load gave no signal.
        QCOMPARE(spy.count(), 2);
    }

    // A log that ends with events outside any recording, or inside one,
    // followed by a log that starts with a stray closing brace (a log cut at
    // its head): nothing of the first may show up in the second.
    void nextLoadStartsClean_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::newRow("events outside any recording")
            << QByteArray("\"down\"[0,\"Stale\"]\"down\"[1,\"Old\"]");
        QTest::newRow("cut off inside a recording")
            << QByteArray("{\"down\":[0,\"Stale\",1,1],\"down\":[0,\"Old\",2,2],\"down\":[0,\"Stale\",1,1]");
        QTest::newRow("cut off inside an event")
            << QByteArray("{\"down\":[0,\"Stale\",1,1],\"down\":[0,\"Old\"");
    }
    void nextLoadStartsClean()
    {
        QFETCH(QByteArray, first);
        Relay relay;
        ui::LoadThread loader;
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        QVERIFY(loader.request(writeFile(mDir.filePath("first.log"), first)));
        QVERIFY(waitForCount(spy, 1));
        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));

        const QUrl second = writeFile(mDir.filePath("second.log"),
            "\"down\":[0,\"New\",5,6],\"down\":[1,\"Next\",7,8]},{\"down\":[2,\"Z\",1,1]}");
        QVERIFY(loader.request(second));
        QVERIFY(waitForCount(spy, 2));
        QVERIFY(loader.takeResult(nest, taken));
        const QString fault = faultOf(nest);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The parse stops at the stray brace; what came before it counts.
        QCOMPARE(keysOf(nest), QStringList({"New", "Next"}));
        QCOMPARE(nest.branch(0)->mRect, QRectF(5, 6, 1, 1));
        QVERIFY(!nest.branch(0)->hasPatterns());
    }
};

QTEST_GUILESS_MAIN(tst_Hostile)
#include "tst_hostile.moc"
