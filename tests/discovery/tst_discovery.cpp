/*
 * Plants synthetic logs with known routines, runs discover() over them and scores the result
 * against the planted cases; small hand-made logs pin exact figures, and degenerate or looping
 * ones check that the result stays small. plantLog() writes a log and its truth to disk and reads
 * both back, while load() turns bytes into the nest of keys and the traces that discover() takes.
 * Loading comes first, and the nest must be kept with its traces, because a routine names its keys
 * by their slots in that nest.
 */
#include "discovery/discover.h"
#include "discovery/routinewriter.h"
#include "discovery/score.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "domain/traces.h"
#include "plant.h"
#include "support/shapes.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace discovery;

namespace {

QString scoreText(const discovery::Score& score)
{
    return QStringLiteral("precision %1 recall %2 F1 %3")
        .arg(score.mPrecision)
        .arg(score.mRecall)
        .arg(score.mF1);
}

// The traces are what discover() sees and the cases what score() holds its result against, both
// from the same log. plantLog() may leave this partly filled when it returns false, so its result
// is checked before use.
struct Planted
{
    domain::Nest mNest;
    domain::Traces mTraces;
    std::vector<Case> mCases;
};

// QBuffer keeps a pointer to the array it reads, so the copy is declared before it and outlives
// it. The traces are filled through the pointer in the control, during the same load that fills
// the nest.
bool load(const QByteArray& log, domain::Nest& nest, domain::Traces& traces, bool csv = false)
{
    QByteArray bytes = log;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    domain::LoadControl control;
    control.mTraces = &traces;
    control.mCsv.mForce = csv;
    domain::LogLoader loader;
    return loader.load(&buffer, nest, control).mOutcome == domain::LoadReport::Loaded;
}

// False when a file does not open, the planting fails, the truth cannot be read or the log does
// not load. The directory is removed on return, so both files are read to the end before that.
bool plantLog(double noise, double interleave, std::uint64_t seed, Planted& planted,
    loggen::PlantShape shape = loggen::PlantShape::Mixed, bool csv = false, std::uint64_t bytes = 400 * 1024)
{
    QTemporaryDir dir;
    const QByteArray logPath = QFile::encodeName(dir.filePath(csv ? "log.csv" : "log.json"));
    const QString truthPath = dir.filePath("truth.tsv");
    std::FILE* out = std::fopen(logPath.constData(), "wb");
    std::FILE* truth = std::fopen(QFile::encodeName(truthPath).constData(), "wb");
    if (!out || !truth)
        return false;
    loggen::PlantOptions options;
    options.bytes = bytes;
    options.seed = seed;
    options.noise = noise;
    options.interleave = interleave;
    options.shape = shape;
    options.csv = csv;
    const bool written = loggen::plant(options, out, truth);
    // Closing writes out what stdio still buffers; a read before this could miss the last rows.
    std::fclose(out);
    std::fclose(truth);
    QFile log(QString::fromLocal8Bit(logPath));
    if (!written || !log.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    planted.mCases = readCases(truthPath, &ok);
    return ok && load(log.readAll(), planted.mNest, planted.mTraces, csv);
}

// Joins the parts the writer hands over into one array, so two discoveries can be compared byte
// for byte, the order of their routines included.
QByteArray asJson(const Discovery& found, const domain::Nest& nest)
{
    QByteArray bytes;
    writeRoutineJson(found, nest, "log", -1, [&](const QByteArray& part) {
        bytes += part;
        return true;
    });
    return bytes;
}

} // namespace

// Qt Test runs the private slots, and a slot named after another with _data added supplies that
// one's rows. Each test loads its own nest and traces, so none depends on what ran before it.
class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void plantedRoutinesAreFound_data();
    void plantedRoutinesAreFound();
    void shapedLogs_data();
    void shapedLogs();
    void sameAtEveryThreadCount();
    void occurrencesAndDurations();
    void hostileShapes_data();
    void hostileShapes();
    void loopsAreCutToOnePeriod_data();
    void loopsAreCutToOnePeriod();
    void cancelled();
};

// Floors below the goals, which the benchmark measures on larger logs.
void TestDiscovery::plantedRoutinesAreFound_data()
{
    QTest::addColumn<double>("noise");
    QTest::addColumn<double>("interleave");
    QTest::addColumn<double>("floor");
    QTest::newRow("clean") << 0.0 << 0.0 << 0.8;
    QTest::newRow("30% noise") << 0.3 << 0.0 << 0.75;
    QTest::newRow("30% noise, one in ten interleaved") << 0.3 << 0.1 << 0.7;
}

void TestDiscovery::plantedRoutinesAreFound()
{
    QFETCH(double, noise);
    QFETCH(double, interleave);
    QFETCH(double, floor);
    Planted planted;
    QVERIFY(plantLog(noise, interleave, 7, planted));
    // With no planted cases there would be nothing to measure precision and recall against.
    QVERIFY(!planted.mCases.empty());
    const Score result = score(discover(planted.mTraces), planted.mCases);
    QVERIFY2(result.mF1 >= floor, qPrintable(scoreText(result)));
}

// Logs as people record them, read by the road their loggers' files take:
// floors below what the benchmark measures.
void TestDiscovery::shapedLogs_data()
{
    // The enum travels as an int and is cast back in shapedLogs().
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("csv");
    QTest::addColumn<double>("noise");
    QTest::addColumn<double>("interleave");
    QTest::addColumn<double>("floor");
    using loggen::PlantShape;
    // Typed text, cells and made-up ids differ in every instance.
    QTest::newRow("forms, action logger") << int(PlantShape::Forms) << true << 0.0 << 0.0 << 0.9;
    QTest::newRow("forms, action logger, noisy") << int(PlantShape::Forms) << true << 0.3 << 0.0 << 0.85;
    // Long stays in a window and nights between days.
    QTest::newRow("window tracker") << int(PlantShape::Window) << true << 0.1 << 0.0 << 0.85;
    QTest::newRow("swapped steps") << int(PlantShape::Swapped) << false << 0.2 << 0.0 << 0.85;
}

void TestDiscovery::shapedLogs()
{
    QFETCH(int, shape);
    QFETCH(bool, csv);
    QFETCH(double, noise);
    QFETCH(double, interleave);
    QFETCH(double, floor);
    Planted planted;
    QVERIFY(plantLog(noise, interleave, 2, planted, loggen::PlantShape(shape), csv, 200 * 1024));
    QVERIFY(!planted.mCases.empty());
    const Score result = score(discover(planted.mTraces), planted.mCases);
    QVERIFY2(result.mF1 >= floor, qPrintable(scoreText(result)));
}

// Compares the whole JSON instead of a score, so a routine that merely moves to another place in
// the output fails too.
void TestDiscovery::sameAtEveryThreadCount()
{
    Planted planted;
    QVERIFY(plantLog(0.2, 0.1, 3, planted));
    Settings one;
    one.mThreads = 0;
    Settings four;
    four.mThreads = 3;
    const QByteArray a = asJson(discover(planted.mTraces, one), planted.mNest);
    const QByteArray b = asJson(discover(planted.mTraces, four), planted.mNest);
    // Two outputs without any occurrences could be equal and prove nothing.
    QVERIFY(a.contains("\"occurrences\""));
    QCOMPARE(a, b);
}

// A routine performed four times with an unrelated event inside one, in
// a recording after an empty object: places count every event, "up" too.
void TestDiscovery::occurrencesAndDurations()
{
    const QByteArray log
        = R"([{}, {"down":[0,"a",0,0],"up":[1,"a",0,0],"down":[10,"b",0,0],"down":[20,"c",0,0],
        "down":[100,"a",0,0],"down":[110,"b",0,0],"down":[115,"x",0,0],"down":[130,"c",0,0],
        "down":[200,"a",0,0],"down":[210,"b",0,0],"down":[230,"c",0,0],
        "down":[300,"a",0,0],"down":[310,"b",0,0],"down":[340,"c",0,0]}])";
    domain::Nest nest;
    domain::Traces traces;
    QVERIFY(load(log, nest, traces));
    const Discovery found = discover(traces);
    // The thirteen presses; the single "up" is not among them, though it does take a place in the
    // recording.
    QCOMPARE(found.mEvents, qint64(13));
    QCOMPARE(found.mRoutines.size(), size_t(1));
    const Routine& routine = found.mRoutines.front();
    QCOMPARE(routine.mSeen, qint64(4));
    // Four occurrences of three steps each; the unrelated "x" inside the second is not covered.
    QCOMPARE(routine.mCovered, qint64(12));
    // The empty object is recording 0, so the events belong to recording 1.
    QCOMPARE(routine.mOccurrences[0].mRecording, qint64(1));
    QCOMPARE(routine.mOccurrences[0].mFirst, qint64(0));
    // Places run a 0, up 1, b 2, c 3, so the first occurrence ends at 3 and not at 2. The second
    // holds a 4, b 5, x 6, c 7.
    QCOMPARE(routine.mOccurrences[0].mLast, qint64(3));
    QCOMPARE(routine.mOccurrences[1].mFirst, qint64(4));
    QCOMPARE(routine.mOccurrences[1].mLast, qint64(7));
    QVERIFY(routine.mTimed);
    // From first step to last the four take 20, 30, 30 and 40 ms: the median is 30 and the sum
    // 120.
    QCOMPARE(routine.mMedianMs, 30.0);
    QCOMPARE(routine.mTotalMs, 120.0);
}

void TestDiscovery::hostileShapes_data()
{
    QTest::addColumn<QByteArray>("log");
    QByteArray one = "{";
    QByteArray distinct = "{";
    for (int i = 0; i < 20000; ++i) {
        one += "\"down\":[0,\"k\",0,0],";
        distinct += "\"down\":[0,\"k" + QByteArray::number(i) + "\",0,0],";
    }
    // Drops the comma after the last event, which would not be valid JSON before the closing
    // brace.
    one.chop(1);
    distinct.chop(1);
    QTest::newRow("one key") << one + "}";
    QTest::newRow("every key new") << distinct + "}";
    QTest::newRow("nothing") << QByteArray("[]");
    QTest::newRow("two keys alternating") << shapes::periodic(20000, 2);
    QTest::newRow("one key between new keys") << shapes::cycleHeavy(2, 10000);
    QTest::newRow("a loop of 30 keys") << shapes::periodic(30000, 30);
}

// Bounded: these end, and say what little there is.
void TestDiscovery::hostileShapes()
{
    QFETCH(QByteArray, log);
    domain::Nest nest;
    domain::Traces traces;
    QVERIFY(load(log, nest, traces));
    const Discovery found = discover(traces);
    // A long run of one key or a loop could be told as many overlapping routines; one at most is
    // accepted, and none will do.
    QVERIFY(found.mRoutines.size() <= 1);
    qint64 covered = 0;
    for (const Routine& routine : found.mRoutines)
        covered += routine.mCovered;
    QVERIFY(covered <= found.mEvents);
}

// One recording performing a loop of five keys again and again; in some
// periods a step is left out, in others an unrelated one added.
void TestDiscovery::loopsAreCutToOnePeriod_data()
{
    QTest::addColumn<int>("dropEvery");
    QTest::addColumn<int>("addEvery");
    QTest::newRow("the same every time") << 0 << 0;
    QTest::newRow("a step left out in some periods") << 7 << 0;
    QTest::newRow("a step added in some periods") << 0 << 5;
    QTest::newRow("both") << 7 << 11;
}

// Whatever the variations, the one routine has to come out as a to e, starting at a and not at
// some rotation such as c d e a b.
void TestDiscovery::loopsAreCutToOnePeriod()
{
    QFETCH(int, dropEvery);
    QFETCH(int, addEvery);
    const QList<QByteArray> keys = {"a", "b", "c", "d", "e"};
    const int periods = 300;
    QByteArray log = "{";
    qint64 time = 0;
    for (int p = 0; p < periods; ++p) {
        QList<QByteArray> steps = keys;
        // With 7 this takes "c" out of periods 3, 10, 17 and so on, 43 of the 300.
        if (dropEvery > 0 && p % dropEvery == 3)
            steps.removeAt(2);
        // The removal comes first, so in a period with both the "x" lands elsewhere: period 24 (24
        // % 7 is 3, 24 % 11 is 2) becomes a b d x e, where an addition alone gives a b c x d e.
        if (addEvery > 0 && p % addEvery == 2)
            steps.insert(3, "x");
        for (const QByteArray& key : steps)
            shapes::addEvent(log, time += 10, key, 0, 0);
    }
    log += "}";
    domain::Nest nest;
    domain::Traces traces;
    QVERIFY(load(log, nest, traces));
    const Discovery found = discover(traces);
    QCOMPARE(found.mRoutines.size(), size_t(1));
    const Routine& routine = found.mRoutines.front();
    std::vector<QByteArray> names;
    // A slot without a branch becomes an empty name, so the comparison below fails instead of the
    // test crashing.
    for (const int slot : routine.mKeys)
        names.push_back(nest.branch(slot) ? nest.branch(slot)->mKey.toUtf8() : QByteArray());
    QCOMPARE(names, (std::vector<QByteArray>{"a", "b", "c", "d", "e"}));
    // Periods with a step missing or added count as occurrences too.
    QCOMPARE(routine.mSeen, qint64(periods));
}

void TestDiscovery::cancelled()
{
    Planted planted;
    QVERIFY(plantLog(0.1, 0, 5, planted));
    // Set before discover() starts, and only after the log is loaded, so it is the discovery that
    // is cancelled. The control holds a pointer, so the flag must outlive the call.
    std::atomic<bool> cancel{true};
    Control control;
    control.mCancel = &cancel;
    const Discovery found = discover(planted.mTraces, Settings(), control);
    QVERIFY(found.mCancelled);
    QVERIFY(found.mRoutines.empty());
}

// The guiless main needs no display. The moc include below it is needed because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
