// Loading the same large log again and again in one process must not grow
// the resident size: request records, nests and leaves are recycled, and
// the text of a load is freed when it ends. And a small load after a huge
// one gives the huge one's memory back.

#include "reliability/loadsupport.h"
#include "support/resident.h"
#include "support/shapes.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <malloc.h>

using namespace reliability;

namespace {

const int Loads = 50;
// The first loads grow the pools and the allocator's arenas to their size:
// with storage handed between the search threads, the arenas take up to
// twenty loads to find theirs and wander by a few MB from then on. A leak
// keeps growing past the highest of those.
const int WarmUpLoads = 20;
const int LateLoads = 11;
const double Tolerance = 0.10;
// What a small load may keep of a huge one before it: the pools of a few
// thousand records, not the huge nest's.
const qint64 KeptAfterHuge = 64 * 1024 * 1024;

} // namespace

class tst_Memory : public QObject
{
    Q_OBJECT

private slots:
    void repeatedLoadsKeepTheResidentSizeFlat()
    {
        if (skipHeavy())
            QSKIP("the resident size means nothing under a sanitizer's allocator");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("twenty.log");
        QProcess loggen;
        loggen.start(VARNELLE_LOGGEN, {"--size", "20", "--seed", "3", path});
        QVERIFY(loggen.waitForFinished(WaitMs));
        QCOMPARE(loggen.exitCode(), 0);
        QVERIFY(QFile(path).size() >= 20 * 1000 * 1000);

        // What the window keeps: the loader, its own copy of the nest on
        // show and the leaves built from it.
        Relay relay;
        ui::LoadThread loader;
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        domain::Nest shown;
        ui::LeafList leaves;
        const QUrl url = QUrl::fromLocalFile(path);
        QList<qint64> resident;
        int branches = -1;
        for (int i = 1; i <= Loads; ++i) {
            QVERIFY(loader.request(url));
            QVERIFY(waitForCount(spy, i));
            QUrl taken;
            QVERIFY(loader.takeResult(shown, taken));
            ui::LeafBuilder(&leaves).build(shown);
            ui::LeafLayout(&leaves).normalize();
            if (branches < 0)
                branches = shown.count();
            QCOMPARE(shown.count(), branches);
            resident << residentBytes();
        }
        QVERIFY(resident.first() > 0);
        const qint64 settled = *std::max_element(resident.begin(), resident.begin() + WarmUpLoads);
        // The last loads' median: one load's spike of the arenas is no
        // growth, a leak lifts every load after it.
        QList<qint64> late = resident.mid(Loads - LateLoads);
        std::sort(late.begin(), late.end());
        const qint64 now = late.at(LateLoads / 2);
        qInfo(
            "resident after load 1: %lld MB, highest of the first %d loads: %lld MB, median of the last %d: "
            "%lld MB",
            resident.first() >> 20, WarmUpLoads, settled >> 20, LateLoads, now >> 20);
        QStringList trace;
        for (qint64 r : resident)
            trace << QString::number(r >> 10);
        qInfo("resident after each load, in kB: %s", qPrintable(trace.join(' ')));
        QVERIFY2(now <= settled * (1 + Tolerance),
            qPrintable(QStringLiteral("resident size grew from %1 to %2 bytes").arg(settled).arg(now)));
    }

    // Logs of many distinct keys, or of huge ones, keep the promised bound
    // of four times the file and 250 MB in the viewer's loader.
    void manyKeysKeepTheBound_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("a new key in every tiny recording") << "new-key-recordings";
        QTest::newRow("two million distinct keys in one recording") << "many-keys";
        QTest::newRow("four keys of 50 MB") << "long-keys";
    }
    void manyKeysKeepTheBound()
    {
        if (skipHeavy())
            QSKIP("the resident size means nothing under a sanitizer's allocator");
        QFETCH(QString, shape);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QUrl url;
        qint64 fileBytes = 0;
        {
            const QByteArray text = shape == "new-key-recordings" ? shapes::newKeyRecordings(1000000)
                : shape == "many-keys"                            ? shapes::manyKeys(2000000)
                                                                  : shapes::longKeys(4, 50 * 1024 * 1024);
            fileBytes = text.size();
            url = writeFile(dir.filePath("keys.log"), text);
        }
        Relay relay;
        ui::LoadThread loader;
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        // What the test holds before the load does not count.
        resetPeak();
        const qint64 before = residentBytes();
        QVERIFY(loader.request(url));
        QVERIFY(waitForCount(spy, 1));
        const qint64 peak = peakResident();
        domain::Nest shown;
        QUrl taken;
        QVERIFY(loader.takeResult(shown, taken));
        QVERIFY(shown.count() > 0);
        const qint64 bound = 4 * fileBytes + 250 * 1024 * 1024;
        qInfo("file %lld MB, resident before %lld MB, peak of the load %lld MB, bound %lld MB",
            fileBytes >> 20, before >> 20, peak >> 20, bound >> 20);
        QVERIFY2(peak - before <= bound,
            qPrintable(
                QStringLiteral("the load took %1 MB over the bound").arg((peak - before - bound) >> 20)));
    }

    void smallLoadAfterHugeGivesMemoryBack()
    {
        if (skipHeavy())
            QSKIP("the resident size means nothing under a sanitizer's allocator");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A few hundred KB whose nest takes hundreds of MB (one key
        // alternating with others), then a log of three events.
        const QUrl huge = writeFile(dir.filePath("huge.log"), shapes::alternation(12000));
        const QUrl small = writeFile(dir.filePath("small.log"), recording({"A", "B", "A"}));

        Relay relay;
        ui::LoadThread loader;
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        domain::Nest shown;
        ui::LeafList leaves;
        QUrl taken;
        const auto show = [&](const QUrl& url, int loads) {
            if (!loader.request(url) || !waitForCount(spy, loads) || !loader.takeResult(shown, taken))
                return false;
            ui::LeafBuilder(&leaves).build(shown);
            ui::LeafLayout(&leaves).normalize();
            return true;
        };
        QVERIFY(show(small, 1));
        malloc_trim(0);
        const qint64 before = residentBytes();
        QVERIFY(show(huge, 2));
        const qint64 afterHuge = residentBytes();
        QVERIFY(show(small, 3));
        // What the allocator keeps of freed memory is not the program's.
        malloc_trim(0);
        const qint64 afterSmall = residentBytes();
        qInfo("resident before the huge load: %lld MB, after it: %lld MB, after the small load: %lld MB",
            before >> 20, afterHuge >> 20, afterSmall >> 20);
        QVERIFY2(afterSmall <= before + KeptAfterHuge,
            qPrintable(QStringLiteral("the small load kept %1 MB of the huge one's")
                           .arg((afterSmall - before) >> 20)));
    }
};

QTEST_GUILESS_MAIN(tst_Memory)
#include "tst_memory.moc"
