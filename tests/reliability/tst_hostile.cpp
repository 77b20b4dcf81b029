// Hostile input over the two ways into the reading road: the command-line
// analyser and the viewer's loader. Every row must end without a crash or
// hang, with the exit status and output the tool promises, and the loader
// must go on serving the next request.

#include "reliability/loadsupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace reliability;

namespace {

struct Run
{
    bool finished = false;
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Run analyze(const QString& path)
{
    QProcess process;
    process.start(VARNELLE_ANALYZE, {"--compact", path});
    Run run;
    if (!process.waitForFinished(WaitMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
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

QByteArray millionKeys()
{
    QByteArray text = "{";
    text.reserve(36 * 1024 * 1024);
    for (int i = 0; i < 1000000; ++i) {
        if (i)
            text += ',';
        text += "\"down\":[" + QByteArray::number(i) + ",\"k" + QByteArray::number(i) + "\","
            + QByteArray::number(i % 800) + ',' + QByteArray::number(i / 800) + ']';
    }
    return text + "}";
}

const int FiftyMegabytes = 50 * 1024 * 1024;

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
        return millionKeys();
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
        // The second recording is never merged; its new key C keeps an empty
        // slot and the cut event D is never filed.
        QTest::newRow("cut off inside a recording")
            << "cut-in-recording" << QStringList{"A", "B", ""} << 3 << "1,2,1,1" << false;
        // Likewise for the recording whose string never closes: B keeps an empty slot.
        QTest::newRow("string that never closes")
            << "unclosed-string" << QStringList{"A", ""} << 2 << "1,2,1,1" << false;
        QTest::newRow("10 million nested [") << "nested" << QStringList() << 0 << "" << true;
        QTest::newRow("50 MB key") << "key-50mb" << any << 2 << "1,2,1,1" << true;
        QTest::newRow("one recording of a million events")
            << "million-events" << any << MillionEventKeys << "" << true;
        QTest::newRow("a million distinct keys") << "million-keys" << any << 1000000 << "0,0,1,1" << true;
        // Coordinates beyond single precision count as not given.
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
        QCOMPARE(run.err, QByteArray());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
        QCOMPARE(error.errorString(), QJsonParseError().errorString());
        QVERIFY(document.isObject());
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
        QElapsedTimer timer;
        timer.start();
        QVERIFY(loader.request(url));
        QVERIFY(waitForCount(spy, 1));
        const qint64 loadMs = timer.elapsed();

        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));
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

        // The worker goes on with the next request.
        const QUrl good = writeFile(mDir.filePath("good-after-" + kind), recording({"Good", "Next", "Good"}));
        QVERIFY(loader.request(good));
        QVERIFY(waitForCount(spy, 2));
        QVERIFY(loader.takeResult(nest, taken));
        QCOMPARE(taken, good);
        QCOMPARE(keysOf(nest), QStringList({"Good", "Next"}));
        QVERIFY(nest.branch(0)->hasPatterns());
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

        // The worker is held inside a first load, so the bad request forms a
        // batch of its own once it is let go.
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
        QVERIFY(waitForCount(spy, 1));

        const QUrl after = writeFile(mDir.filePath("after-" + kind), recording({"After", "Then", "After"}));
        QVERIFY(loader.request(after));
        QVERIFY(waitForCount(spy, 2));
        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));
        QCOMPARE(taken, after);
        QCOMPARE(keysOf(nest), QStringList({"After", "Then"}));
        // A signal for the bad request would have come before the later one.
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
