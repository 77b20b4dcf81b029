// Routine discovery's rows, printed as a table of their own: how well it
// finds planted routines by noise level and interleaving, and how long it
// takes beside the load on a large generated log.

#include "discovery/discover.h"
#include "discovery/routinewriter.h"
#include "discovery/score.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "domain/traces.h"
#include "plant.h"
#include "support/resident.h"
#include "support/shapes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <sys/resource.h>
#include <thread>

namespace {

// Goes to stderr so that a table sent from stdout into a file holds rows alone. The 2 travels back
// through main as the exit status and tells a wrong command line from a measurement that failed,
// which gives 1.
int usage()
{
    std::fprintf(stderr,
        "usage: varnelle-bench-discovery score [MB]   precision, recall and F1 of the top 10 by noise and\n"
        "                                             interleaving, on planted logs of MB (default 4)\n"
        "       varnelle-bench-discovery shapes       the same by the shape of the log: forms, office work,\n"
        "                                             window switches, many users, ... (CSV where loggers "
        "write it)\n"
        "       varnelle-bench-discovery time LOG     the load and the discovery on 1 and on all cores\n"
        "       varnelle-bench-discovery memory LOG [RUNS]  the resident size over repeated discoveries\n"
        "       varnelle-bench-discovery hostile NAME a hostile shape's load and discovery (one-key,\n"
        "                                             distinct-keys, two-keys, one-key-and-new-keys, "
        "loop-30)\n");
    return 2;
}

// Success means the outcome Loaded and nothing else; callers stop on false without looking at nest
// or traces. The seconds are written in both cases and cover the whole of loadFile, the filling of
// the traces included.
bool loadWithTraces(const QString& path, domain::Nest& nest, domain::Traces& traces, double* seconds)
{
    domain::LoadControl control;
    // Discovery reads the traces and not the nest, so the load has to be given a place to put
    // them. The control points at the caller's object, which must outlive the load.
    control.mTraces = &traces;
    domain::LogLoader loader;
    QElapsedTimer timer;
    timer.start();
    const bool loaded = loader.loadFile(path, nest, control).mOutcome == domain::LoadReport::Loaded;
    *seconds = timer.nsecsElapsed() / 1e9;
    return loaded;
}

// The mean precision, recall and F1 of discovery, and its seconds, over
// logs planted with options on a few seeds.
struct Scored
{
    // The fields start at zero because scorePlanted adds a share per seed to them; a Scored reused
    // for a second row would mix both rows.
    double mPrecision = 0;
    double mRecall = 0;
    double mF1 = 0;
    double mSeconds = 0;
};

// Plants, loads, discovers and scores once per seed, adding a third of each result to scored,
// which must come in zeroed. The options are a copy, so the seed and pretty set here do not reach
// the caller. Any failure ends the run with false and leaves scored with the shares of the seeds
// already done, so it must not be printed then.
bool scorePlanted(loggen::PlantOptions options, Scored& scored)
{
    constexpr int Seeds = 3;
    for (int seed = 1; seed <= Seeds; ++seed) {
        // Declared inside the loop, so each seed gets a fresh directory and its log and truth are
        // deleted before the next seed plants its own.
        QTemporaryDir dir;
        const QString logPath = dir.filePath(options.csv ? "log.csv" : "log.json");
        const QString truthPath = dir.filePath("truth.tsv");
        std::FILE* out = std::fopen(QFile::encodeName(logPath).constData(), "wb");
        std::FILE* truth = std::fopen(QFile::encodeName(truthPath).constData(), "wb");
        if (!out || !truth)
            return false;
        options.seed = static_cast<std::uint64_t>(seed);
        options.pretty = false;
        const bool written = loggen::plant(options, out, truth);
        // Both files are closed before anything reads them: stdio may still hold the last bytes in
        // its buffers, and the loader and readCases open the files by path.
        std::fclose(out);
        std::fclose(truth);
        domain::Nest nest;
        domain::Traces traces;
        double loadSeconds = 0;
        if (!written || !loadWithTraces(logPath, nest, traces, &loadSeconds))
            return false;
        // Started after the load, so the seconds column is discovery alone; loadSeconds is dropped
        // here.
        QElapsedTimer timer;
        timer.start();
        const discovery::Discovery found = discovery::discover(traces);
        // Dividing each term gives the mean without a second pass: runs of 0.3, 0.6 and 0.9 s add
        // 0.1, 0.2 and 0.3 and end at 0.6.
        scored.mSeconds += timer.nsecsElapsed() / 1e9 / Seeds;
        const discovery::Score result = discovery::score(found, discovery::readCases(truthPath));
        scored.mPrecision += result.mPrecision / Seeds;
        scored.mRecall += result.mRecall / Seeds;
        scored.mF1 += result.mF1 / Seeds;
    }
    return true;
}

int score(double megabytes)
{
    struct Level
    {
        double mNoise;
        double mInterleave;
    };
    // Noise climbs alone first; the last row repeats noise 0.3 with a tenth interleaved, so
    // comparing it with the fourth row shows the cost of interleaving by itself.
    const Level levels[] = {{0, 0}, {0.1, 0}, {0.2, 0}, {0.3, 0}, {0.4, 0}, {0.5, 0}, {0.3, 0.1}};
    std::printf("%-28s %9s %9s %9s %9s\n", "planted log", "precision", "recall", "F1", "seconds");
    for (const Level& level : levels) {
        loggen::PlantOptions options;
        // Megabytes are binary and may be fractions: 0.5 becomes 524288 bytes, and what is left
        // below a whole byte is cut off.
        options.bytes = static_cast<std::uint64_t>(megabytes * 1048576);
        options.noise = level.mNoise;
        options.interleave = level.mInterleave;
        Scored scored;
        if (!scorePlanted(options, scored))
            return 1;
        // The percent sign between the two places stays as text because no digit follows it. Noise
        // 0.3 with interleave 0.1 reads "noise 30%, 10% interleaved"; with interleave 0 the second
        // place is filled with nothing. The bytes are kept in a variable because printf reads them
        // through constData.
        const QByteArray label
            = QStringLiteral("noise %1%%2")
                  .arg(level.mNoise * 100)
                  .arg(level.mInterleave > 0
                          ? QStringLiteral(", %1% interleaved").arg(level.mInterleave * 100)
                          : QString())
                  .toUtf8();
        std::printf("%-28s %9.3f %9.3f %9.3f %9.3f\n", label.constData(), scored.mPrecision, scored.mRecall,
            scored.mF1, scored.mSeconds);
    }
    return 0;
}

// Logs shaped like those people record, each scored on a few seeds.
int byShape()
{
    // One line of the table: the label is for the reader, and the other fields are copied into
    // PlantOptions unchanged except for the size, which turns into bytes.
    struct Row
    {
        const char* mLabel;
        loggen::PlantShape mShape;
        bool mCsv;
        double mMegabytes;
        double mNoise;
        double mInterleave;
    };
    using loggen::PlantShape;
    const Row rows[] = {
        {"mixed, action CSV", PlantShape::Mixed, true, 4, 0.3, 0},
        {"forms, action CSV", PlantShape::Forms, true, 0.25, 0, 0},
        {"forms, noisy", PlantShape::Forms, true, 0.25, 0.3, 0},
        {"forms, interleaved", PlantShape::Forms, true, 0.25, 0.1, 0.3},
        {"alternate", PlantShape::Alternate, false, 0.3, 0.1, 0},
        {"office", PlantShape::Office, false, 1, 0.2, 0},
        {"office, action CSV", PlantShape::Office, true, 2, 0.2, 0},
        {"long", PlantShape::Long, false, 2, 0.2, 0},
        {"users", PlantShape::Users, false, 2, 0.2, 0},
        {"optional", PlantShape::Optional, false, 2, 0.2, 0},
        {"swapped", PlantShape::Swapped, false, 2, 0.2, 0},
        {"window, tracker CSV", PlantShape::Window, true, 0.3, 0.1, 0},
    };
    std::printf("%-28s %9s %9s %9s %9s\n", "shape", "precision", "recall", "F1", "seconds");
    double meanF1 = 0;
    for (const Row& row : rows) {
        loggen::PlantOptions options;
        options.bytes = static_cast<std::uint64_t>(row.mMegabytes * 1048576);
        options.noise = row.mNoise;
        options.interleave = row.mInterleave;
        options.shape = row.mShape;
        options.csv = row.mCsv;
        Scored scored;
        if (!scorePlanted(options, scored))
            return 1;
        // Each row weighs the same whatever its megabytes. With these twelve rows, six at F1 1.0
        // and six at 0.5 give a mean of 0.75.
        meanF1 += scored.mF1 / double(std::size(rows));
        std::printf("%-28s %9.3f %9.3f %9.3f %9.3f\n", row.mLabel, scored.mPrecision, scored.mRecall,
            scored.mF1, scored.mSeconds);
    }
    // The two empty strings fill the precision and recall columns, so that the mean lands under
    // F1.
    std::printf("%-28s %9s %9s %9.3f\n", "mean", "", "", meanF1);
    return 0;
}

// Gathers the written parts into one array so that time can compare two discoveries byte for byte.
// The name passed in is the same constant for both, so a difference can come from the routines
// alone.
QByteArray listing(const discovery::Discovery& found, const domain::Nest& nest)
{
    QByteArray bytes;
    discovery::writeRoutineJson(found, nest, "log", -1, [&](const QByteArray& part) {
        bytes += part;
        return true;
    });
    return bytes;
}

// The resident size after each of runs discoveries over one load, and the
// peak of the process beside the file's size.
int memory(const QString& path, int runs)
{
    domain::Nest nest;
    domain::Traces traces;
    double loadSeconds = 0;
    if (!loadWithTraces(path, nest, traces, &loadSeconds))
        return 1;
    // Taken before the first discovery, as the base to read the later sizes against.
    const qint64 loaded = residentBytes();
    qint64 settled = 0;
    qint64 peak = 0;
    for (int i = 1; i <= runs; ++i) {
        const discovery::Discovery found = discovery::discover(traces);
        // Read while found is still alive, so the size includes one result. It is destroyed at the
        // end of the round, and what stays behind after that shows up as growth in later rounds.
        const qint64 now = residentBytes();
        // The third run is the reference and the largest size from the fourth on is held against
        // it: 200 MB settled and 210 MB later prints +5.0%. The percentage therefore needs runs of
        // at least 4 to mean anything; below 3, settled stays 0 and the division is skipped.
        if (i == 3)
            settled = now;
        if (i > 3)
            peak = std::max(peak, now);
    }
    struct rusage usage;
    // Linux gives ru_maxrss in kilobytes, hence the division by 1024 for megabytes and the
    // multiplication for bytes. It covers the whole life of the process, the load included.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s: resident after the load %.0f MB, after 3 discoveries %.0f MB, most after that %.0f MB "
                "(%+.1f%%) over %d; peak %.0f MB, %.2f x the file\n",
        qPrintable(QFileInfo(path).fileName()), loaded / 1048576.0, settled / 1048576.0, peak / 1048576.0,
        settled > 0 ? 100.0 * double(peak - settled) / double(settled) : 0.0, runs, usage.ru_maxrss / 1024.0,
        usage.ru_maxrss * 1024.0 / double(QFileInfo(path).size()));
    return 0;
}

// What work returns, and in most the largest resident size seen while it
// ran, read every millisecond or two.
template <typename Work> auto whileWatched(qint64& most, const Work& work)
{
    // Atomic because this thread sets it while the watcher polls it.
    std::atomic<bool> done{false};
    // Read before the thread starts, so most holds a real size even when work ends before the
    // watcher first runs.
    most = residentBytes();
    std::thread watcher([&] {
        while (!done.load()) {
            most = std::max(most, residentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto result = work();
    done = true;
    // The join must come before most is touched again: it is a plain integer that the watcher
    // writes, so neither this function nor work may use it while the thread runs.
    watcher.join();
    // One more reading with the result still held, for growth after the watcher's last look.
    most = std::max(most, residentBytes());
    return result;
}

// The figure is a high-water mark that does not fall again, so hostile asks for it straight after
// the load, before discovery can raise it.
double peakMegabytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The hostile shapes of discovery, at full size.
QByteArray hostileShape(const QString& name)
{
    if (name == "one-key")
        return shapes::periodic(1000000, 1);
    if (name == "distinct-keys")
        return shapes::manyKeys(1000000);
    if (name == "two-keys")
        return shapes::periodic(1000000, 2);
    if (name == "one-key-and-new-keys")
        return shapes::cycleHeavy(16, 62500);
    if (name == "loop-30")
        return shapes::periodic(3000000, 30);
    // An unknown name gives an empty text, which hostile answers with the usage.
    return QByteArray();
}

// One shape loaded, its routines found on all cores: the times, and the
// peak resident size after the load and after the discovery.
int hostile(const QString& name)
{
    QByteArray text = hostileShape(name);
    if (text.isEmpty())
        return usage();
    const double fileMegabytes = text.size() / 1048576.0;
    domain::Nest nest;
    domain::Traces traces;
    QElapsedTimer timer;
    timer.start();
    {
        // The block ends the buffer and the loader before the text is dropped below; QBuffer reads
        // from text itself, so text has to stay untouched until then.
        QBuffer buffer(&text);
        buffer.open(QIODevice::ReadOnly);
        domain::LoadControl control;
        control.mTraces = &traces;
        domain::LogLoader loader;
        if (loader.load(&buffer, nest, control).mOutcome != domain::LoadReport::Loaded)
            return 1;
    }
    const double loadSeconds = timer.nsecsElapsed() / 1e9;
    // Frees the log's text before the base size is read, so that it does not count towards the
    // memory that discovery adds. Its size was taken earlier for the same reason.
    text = QByteArray();
    const qint64 loadedResident = residentBytes();
    const double loadPeak = peakMegabytes();
    timer.restart();
    qint64 most = 0;
    const discovery::Discovery found = whileWatched(most, [&] { return discovery::discover(traces); });
    const double seconds = timer.nsecsElapsed() / 1e9;
    // The widths match those of the hostile-header row in main; change both together.
    std::printf("%-22s %9.1f %9lld %8.2f %8.2f %8zu %9.0f %9.0f %9.2f\n", qPrintable(name), fileMegabytes,
        static_cast<long long>(found.mEvents), loadSeconds, seconds, found.mRoutines.size(), loadPeak,
        (most - loadedResident) / 1048576.0, (most - loadedResident) / 1048576.0 / fileMegabytes);
    return 0;
}

// The load and the discovery on every core the process may use, and the
// discovery on one thread beside it, with the resident size each needs.
int time(const QString& path)
{
    domain::Nest nest;
    domain::Traces traces;
    double loadSeconds = 0;
    qint64 loadMost = 0;
    // The base for the load's memory, read before the nest holds anything.
    const qint64 before = residentBytes();
    if (!whileWatched(loadMost, [&] { return loadWithTraces(path, nest, traces, &loadSeconds); }))
        return 1;
    const qint64 loaded = residentBytes();
    QElapsedTimer timer;
    timer.start();
    qint64 most = 0;
    const discovery::Discovery all = whileWatched(most, [&] { return discovery::discover(traces); });
    const double allSeconds = timer.nsecsElapsed() / 1e9;
    discovery::Settings one;
    // With 0 the run is the one the output calls "one thread"; the run above used the default
    // settings.
    one.mThreads = 0;
    timer.restart();
    const discovery::Discovery single = discovery::discover(traces, one);
    const double singleSeconds = timer.nsecsElapsed() / 1e9;
    const double file = QFileInfo(path).size() / 1048576.0;
    // The listings are built here, after both timings, so comparing them costs neither. A
    // difference is reported in the text alone; the exit status stays 0.
    std::printf("%s, %d cores: %lld events, load %.2f s, routines %.2f s (%.2f x the load), %.2f s on one "
                "thread; %zu routines, %s; load %.0f MB resident above the start, routines %.0f MB above "
                "the load (%.2f x the file)\n",
        qPrintable(QFileInfo(path).fileName()), QThread::idealThreadCount(),
        static_cast<long long>(all.mEvents), loadSeconds, allSeconds,
        loadSeconds > 0 ? allSeconds / loadSeconds : 0, singleSeconds, all.mRoutines.size(),
        listing(single, nest) == listing(all, nest) ? "the same bytes on one thread"
                                                    : "DIFFERENT bytes on one thread",
        (loadMost - before) / 1048576.0, (most - loaded) / 1048576.0, (most - loaded) / 1048576.0 / file);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 2 && args[1] == "score")
        return score(args.size() >= 3 ? args[2].toDouble() : 4);
    if (args.size() == 2 && args[1] == "shapes")
        return byShape();
    if (args.size() == 3 && args[1] == "time")
        return time(args[2]);
    // Printed by a call of its own, so that each hostile shape can run in a separate process under
    // one heading. The peak of one shape would otherwise hide that of the next.
    if (args.size() == 2 && args[1] == "hostile-header") {
        std::printf("%-22s %9s %9s %8s %8s %8s %9s %9s %9s\n", "discovery shape", "text MB", "events",
            "load s", "found s", "routines", "load MB", "found MB", "x text");
        return 0;
    }
    if (args.size() == 3 && args[1] == "hostile")
        return hostile(args[2]);
    if (args.size() >= 3 && args[1] == "memory")
        return memory(args[2], args.size() >= 4 ? args[3].toInt() : 50);
    return usage();
}
