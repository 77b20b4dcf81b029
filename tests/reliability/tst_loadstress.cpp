// The loader under load: bursts of requests from the UI thread with results
// taken at random moments, a file replaced while it is read, and loaders
// destroyed in the middle of a burst. Seeded, so a failure can be replayed.

#include "reliability/loadsupport.h"

#include "ui/uiloadthreadio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace reliability;

namespace {

const quint32 Seed = 20261218;
const int Files = 32;
// Long enough for a sanitizer build on a busy machine; a hang still ends.
const int StressWaitMs = 120000;

// Keys of the log of request number n: its first key names the request.
QStringList requestKeys(int n)
{
    return {QStringLiteral("R%1").arg(n), QStringLiteral("S%1").arg(n % 5)};
}

// Notes, on the worker, which request every finished load read, in the order
// the signals are emitted: the k-th signal the UI receives is the k-th noted.
// It outlives the loader, whose worker writes into it.
class Witness : public domain::Analysis
{
public:
    void analyse(domain::Nest* nest, const RecycleArray<int>& sequence) override
    {
        mInner.analyse(nest, sequence);
        const domain::Branch* first = nest->branch(0);
        mLast = first ? first->mKey.mid(1).toInt() : 0;
    }
    void noteEmitted()
    {
        QMutexLocker lock(&mMutex);
        mEmitted << std::exchange(mLast, 0);
    }
    // A copy of its own: a list shared across threads would be detached
    // behind the worker's back.
    QList<int> emitted()
    {
        QMutexLocker lock(&mMutex);
        return QList<int>(mEmitted.cbegin(), mEmitted.cend());
    }

private:
    domain::Blackboard mInner;
    int mLast = 0; // worker only
    QMutex mMutex;
    QList<int> mEmitted;
};

class WitnessedLoader : public ui::LoadThread
{
public:
    explicit WitnessedLoader(Witness* witness)
        : ui::LoadThread(witness, nullptr)
        , mWitness(witness)
    {
        // Direct: runs on the worker as the signal is emitted.
        connect(
            this, &ui::LoadThread::loadFinished, this, [witness] { witness->noteEmitted(); },
            Qt::DirectConnection);
    }
    QList<int> emitted() { return mWitness->emitted(); }

private:
    Witness* mWitness;
};

// Waits, pumping events, until done() holds.
template <typename Done> bool waitUntil(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > StressWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

class tst_LoadStress : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    QList<QUrl> mFiles;

    // The bookkeeping of one stress run as the UI sees it.
    struct Books
    {
        QList<QUrl> requested; // request n at n - 1
        int delivered = 0; // signals received
        int lastTaken = 0; // the newest request whose result was taken
        int owed = 0; // a signalled request newer than lastTaken, or 0
        int takes = 0;
    };

    void take(WitnessedLoader& loader, Books& books)
    {
        domain::Nest nest;
        QUrl url;
        const bool got = loader.takeResult(nest, url);
        if (books.owed)
            QVERIFY2(got,
                qPrintable(QStringLiteral("request %1 was signalled but not there to take").arg(books.owed)));
        if (!got)
            return;
        ++books.takes;
        const int n = books.requested.indexOf(url) + 1;
        QVERIFY2(n > books.lastTaken, "a result no newer than one already taken");
        QVERIFY2(n >= books.owed, "an older result than the one signalled");
        QCOMPARE(keysOf(nest), requestKeys(n));
        const QString fault = faultOf(nest);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        books.lastTaken = n;
        books.owed = 0;
    }

    // Every signal received must be followed by a takeResult that returns
    // true, unless a result as new or newer was taken already.
    void deliver(WitnessedLoader& loader, Books& books, QSignalSpy& spy)
    {
        const QList<int> emitted = loader.emitted();
        while (books.delivered < spy.count()) {
            QVERIFY(books.delivered < emitted.size());
            const int n = emitted.at(books.delivered++);
            QVERIFY(n >= 1 && n <= books.requested.size());
            if (n > books.lastTaken)
                books.owed = std::max(books.owed, n);
        }
    }

    QUrl newRequestFile(int n)
    {
        return writeFile(mDir.filePath(QStringLiteral("r%1.log").arg(n)), logOf(requestKeys(n)));
    }

    static QByteArray logOf(const QStringList& keys)
    {
        return recording({keys[0], keys[1], keys[0], keys[1], keys[0]});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        for (int f = 0; f < Files; ++f)
            mFiles << writeFile(mDir.filePath(QStringLiteral("f%1.log").arg(f)), logOf({"F", "G"}));
    }

    void burstsServeTheNewestAndRecycle()
    {
        QRandomGenerator random(Seed);
        Witness witness;
        const int createdBefore = ui::LoadIoList::Factory::createdCount();
        Relay relay;
        WitnessedLoader loader(&witness);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        Books books;
        int largestBurst = 0;

        const int bursts = 200;
        for (int b = 0; b < bursts; ++b) {
            const int size = 1 + int(random.bounded(40));
            largestBurst = std::max(largestBurst, size);
            for (int i = 0; i < size; ++i) {
                books.requested << newRequestFile(books.requested.size() + 1);
                QVERIFY(loader.request(books.requested.last()));
                const quint32 dice = random.bounded(100);
                if (dice < 10) {
                    QCoreApplication::processEvents();
                    deliver(loader, books, spy);
                } else if (dice < 13) {
                    // The newest request so far is still to be served, so
                    // another signal is sure to come.
                    const int seen = spy.count();
                    QVERIFY(waitUntil([&] { return spy.count() > seen; }));
                    deliver(loader, books, spy);
                }
                if (random.bounded(100) < 15)
                    take(loader, books);
                if (QTest::currentTestFailed())
                    return;
            }
            // The newest request of the burst is served: its signal comes,
            // and the result taken then is that very request.
            const int newest = books.requested.size();
            QVERIFY(waitUntil([&] {
                deliver(loader, books, spy);
                if (books.owed)
                    take(loader, books);
                return books.lastTaken == newest || QTest::currentTestFailed();
            }));
            if (QTest::currentTestFailed())
                return;
            // Its result can be taken a moment before its signal goes out.
            QVERIFY(waitUntil([&] { return loader.emitted().contains(newest); }));
        }

        QVERIFY(books.requested.size() > 3000);
        // No load goes unsignalled or is signalled twice: once everything is
        // taken, nothing is left.
        domain::Nest nest;
        QUrl url;
        QVERIFY(!loader.takeResult(nest, url));
        // Records are recycled: all a burst needs, the one being served and
        // one finished result are all that are ever made.
        const int created = ui::LoadIoList::Factory::createdCount() - createdBefore;
        QVERIFY2(created < largestBurst + 2,
            qPrintable(QStringLiteral("%1 records for bursts of up to %2").arg(created).arg(largestBurst)));
        qInfo("%d requests, %d signals, %d results taken, %d records made", int(books.requested.size()),
            int(spy.count()), books.takes, created);
    }

    void fileReplacedWhileRead()
    {
        // Two versions of one log, each written whole to a temporary file and
        // renamed over the requested one, while the loader reads it.
        const QString path = mDir.filePath("replaced.log");
        const QByteArray versions[2] = {
            recording({"A1", "A2", "A1", "A2", "A1"}).repeated(200),
            recording({"B1", "B2", "B3", "B1"}).repeated(300),
        };
        writeFile(path, versions[0]);
        std::atomic<bool> stop{false};
        std::atomic<int> replaced{0};
        std::unique_ptr<QThread> writer(QThread::create([&] {
            for (int i = 0; !stop; ++i) {
                const QString temp = path + ".tmp";
                writeFile(temp, versions[i % 2]);
                if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
                    qFatal("cannot rename over %s", qPrintable(path));
                ++replaced;
            }
        }));
        writer->start();

        Relay relay;
        ui::LoadThread loader;
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        QRandomGenerator random(Seed + 1);
        int taken = 0;
        int seenVersions[2] = {0, 0};
        for (int round = 0; round < 300; ++round) {
            const int burst = 1 + int(random.bounded(5));
            for (int i = 0; i < burst; ++i)
                QVERIFY(loader.request(QUrl::fromLocalFile(path)));
            const int seen = spy.count();
            QVERIFY(waitUntil([&] { return spy.count() > seen; }));
            domain::Nest nest;
            QUrl url;
            while (loader.takeResult(nest, url)) {
                ++taken;
                const QStringList keys = keysOf(nest);
                // Either version whole, never a mix or a cut.
                if (keys == QStringList({"A1", "A2"}))
                    ++seenVersions[0];
                else if (keys == QStringList({"B1", "B2", "B3"}))
                    ++seenVersions[1];
                else
                    QFAIL(qPrintable("a torn load: " + keys.join(',')));
                QCOMPARE(nest.branch(0)->patternCount() > 0, true);
            }
        }
        stop = true;
        writer->wait();
        QVERIFY(taken > 0);
        qInfo("%d loads taken (%d of the first version, %d of the second) over %d replacements", taken,
            seenVersions[0], seenVersions[1], int(replaced));
    }

    void destroyedInTheMiddleOfABurst()
    {
        QRandomGenerator random(Seed + 2);
        // Big enough that the worker is busy when the loader goes.
        const QUrl big
            = writeFile(mDir.filePath("big.log"), recording({"X", "Y", "Z", "X", "Y"}).repeated(4000));
        for (int round = 0; round < 40; ++round) {
            const int createdBefore = ui::LoadIoList::Factory::createdCount();
            Relay relay;
            auto loader = std::make_unique<ui::LoadThread>();
            relay.watch(loader.get());
            QSignalSpy spy(&relay, &Relay::finished);
            const int size = 1 + int(random.bounded(60));
            const int cut = int(random.bounded(size));
            for (int i = 0; i < size; ++i) {
                const QUrl url = random.bounded(3) == 0 ? big : mFiles.at(int(random.bounded(Files)));
                QVERIFY(loader->request(url));
                if (random.bounded(100) < 20) {
                    domain::Nest nest;
                    QUrl taken;
                    if (loader->takeResult(nest, taken))
                        QVERIFY(faultOf(nest).isEmpty());
                }
                if (i == cut)
                    break;
            }
            // The destructor lets the running load finish and frees every record.
            loader.reset();
            QVERIFY(ui::LoadIoList::Factory::createdCount() - createdBefore <= size + 2);
            QCoreApplication::processEvents();
        }
    }
};

QTEST_GUILESS_MAIN(tst_LoadStress)
#include "tst_loadstress.moc"
