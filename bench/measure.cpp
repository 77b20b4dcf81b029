/*
 * Times the stages of reading a log, from the bare bytes to the whole load, and beside them Qt's
 * own JSON parser and the cycle search alone. Each function starts its clock before it opens the
 * file, so the time of a later stage contains the reading too, and stages are compared by
 * subtraction. They fill the caller's Sample and return false when there is nothing to report. The
 * search is the exception: it builds its input in memory before the clock starts.
 */
#include "measure.h"

#include "domain/blackboard.h"
#include "domain/gesture.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "domain/nestreader.h"
#include "json/decode.h"
#include "json/parser.h"
#include "json/reader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <sys/resource.h>

namespace bench {
namespace {

bool readAll(const QString& path, QByteArray* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return true;
}

// A reader that overrides nothing: the walk of the parser alone.
class Plain : public json::Reader
{
};

// Users repeating a few routines over a keyboard-sized set of keys, with
// noise, as one recording: a deterministic stand-in for a long session.
void makeSequence(int events, RecycleArray<int>* sequence)
{
    // The values are indices from 0 to 59 and must fit the 60 branches that searchOnly sets.
    const int keys = 60;
    // Any start but zero will do: shifts and exclusive-ors of zero stay zero, and every draw would
    // be the same key.
    quint64 state = 0x2545f4914f6cdd1dull;
    const auto next = [&state](int below) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int>(state % static_cast<quint64>(below));
    };
    int routines[8][12];
    int lengths[8];
    for (int r = 0; r < 8; ++r) {
        // Gives 3 to 12 steps, which just fits the twelve columns of routines.
        lengths[r] = 3 + next(10);
        for (int i = 0; i < lengths[r]; ++i)
            routines[r][i] = next(keys);
    }
    sequence->resize(0);
    while (sequence->count() < events) {
        const int r = next(8);
        // The count is checked inside the routine as well, so the last one is cut short and the
        // sequence ends at exactly the asked number.
        for (int i = 0; i < lengths[r] && sequence->count() < events; ++i) {
            // One step in ten is a slip onto some other key.
            sequence->add(next(10) == 0 ? next(keys) : routines[r][i]);
        }
    }
}

} // namespace

qint64 peakResident()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<qint64>(usage.ru_maxrss) * 1024;
}

bool readFile(const QString& path, Sample* sample)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes;
    if (!readAll(path, &bytes))
        return false;
    sample->seconds = timer.nsecsElapsed() / 1e9;
    sample->bytes = bytes.size();
    return true;
}

bool readDecode(const QString& path, Sample* sample)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes;
    if (!readAll(path, &bytes))
        return false;
    sample->bytes = bytes.size();
    const QString text = json::decodeText(bytes);
    sample->seconds = timer.nsecsElapsed() / 1e9;
    // The length is put into the line after the clock has stopped.
    sample->extra = QStringLiteral("chars=%1").arg(text.size());
    return true;
}

bool parseOnly(const QString& path, Sample* sample)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    sample->bytes = file.size();
    Plain reader;
    json::Parser parser;
    // The parser reads from the file itself, without readAll first. Text it does not accept is
    // still a measurement, told by done=0; false is kept for a file that does not open.
    const bool done = parser.parse(&file, &reader);
    sample->seconds = timer.nsecsElapsed() / 1e9;
    sample->extra = QStringLiteral("done=%1").arg(done ? 1 : 0);
    return true;
}

namespace {

// The shared body of both load rows, which differ in control alone. Unlike parseOnly, it gives no
// line for a load that did not finish, since its time would stand for part of the work.
bool wholeLoadWith(const QString& path, const domain::LoadControl& control, Sample* sample)
{
    QElapsedTimer timer;
    timer.start();
    domain::Nest nest;
    domain::LogLoader loader;
    const domain::LoadReport report = loader.loadFile(path, nest, control);
    if (report.mOutcome != domain::LoadReport::Loaded)
        return false;
    sample->bytes = QFileInfo(path).size();
    sample->seconds = timer.nsecsElapsed() / 1e9;
    // Counted after the clock, as is the thread sum below: 4 searchers, a filing thread and no
    // part threads give 4 + 1 + 1 + 0 = 6.
    qint64 patterns = 0;
    for (int i = 0; i < nest.count(); ++i)
        patterns += nest.branch(i) ? nest.branch(i)->patternCount() : 0;
    // Threads the load used: the reading one, the filing one when there is
    // one, the searchers and the parts' parsers (taskset narrows them).
    sample->extra = QStringLiteral("keys=%1 patterns=%2 rss=%3 threads=%4")
                        .arg(nest.count())
                        .arg(patterns)
                        .arg(peakResident())
                        .arg(report.mThreads + 1 + (report.mFilingThread ? 1 : 0) + report.mPartThreads);
    return true;
}

} // namespace

bool wholeLoad(const QString& path, Sample* sample)
{
    return wholeLoadWith(path, domain::LoadControl(), sample);
}

bool partsLoad(const QString& path, Sample* sample)
{
    domain::LoadControl control;
    // The one difference from wholeLoad, which keeps the control's default.
    control.mPartThreads = -1;
    return wholeLoadWith(path, control, sample);
}

bool qtJson(const QString& path, Sample* sample)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes;
    if (!readAll(path, &bytes))
        return false;
    sample->bytes = bytes.size();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    sample->seconds = timer.nsecsElapsed() / 1e9;
    sample->extra = QStringLiteral("ok=%1").arg(error.error == QJsonParseError::NoError ? 1 : 0);
    return true;
}

bool searchOnly(int events, Sample* sample)
{
    if (events < 1)
        return false;
    RecycleArray<int> sequence(256);
    makeSequence(events, &sequence);
    domain::Nest nest;
    domain::Branch key;
    key.mGesture = domain::GestureDown;
    // Every index the sequence can hold needs its branch before the builder is set up on the nest.
    for (int i = 0; i < 60; ++i) {
        key.mKey = QStringLiteral("K%1").arg(i);
        nest.setBranch(i, key);
    }
    domain::CycleBuilderIterative builder;
    QElapsedTimer timer;
    timer.start();
    // When init refuses, the line is still printed, with the patterns found in the nest as it
    // stands.
    if (builder.init(&nest, sequence))
        builder.run();
    sample->seconds = timer.nsecsElapsed() / 1e9;
    sample->bytes = 0;
    qint64 patterns = 0;
    for (int i = 0; i < nest.count(); ++i)
        patterns += nest.branch(i)->patternCount();
    sample->extra
        = QStringLiteral("events=%1 distance=%2 patterns=%3").arg(events).arg(builder.mReached).arg(patterns);
    return true;
}

} // namespace bench
