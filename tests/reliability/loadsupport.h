#pragma once

// Helpers shared by the reliability tests: the loader's relay and waits (from
// support/loadrelay.h, with this suite's limit), an analysis that can hold the worker at a known point, and
// checks of what a load hands over.

#include "domain/analysis.h"
#include "domain/blackboard.h"
#include "domain/branch.h"
#include "domain/nest.h"
#include "domain/pattern.h"
#include "model/leafbuilder.h"
#include "model/leaflayout.h"
#include "model/leaflist.h"
#include "model/loadthread.h"
#include "support/files.h"
#include "support/loadrelay.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRectF>
#include <QSemaphore>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <malloc.h>

namespace reliability {

const int WaitMs = 600000;

// Whether the suite runs under a sanitizer, where the heaviest inputs are
// left to the plain build (test.sh sets it for those runs).
inline bool skipHeavy()
{
    return qEnvironmentVariableIsSet("VARNELLE_SKIP_HEAVY");
}

inline bool waitForCount(QSignalSpy& spy, int count, int waitMs = WaitMs)
{
    return ::waitForCount(spy, count, waitMs);
}

// The real cycle search, which can hold the worker inside the next recording
// until released, and notes how long the search took.
class GateAnalysis : public domain::Analysis
{
public:
    void analyse(domain::Nest* nest, const RecycleArray<int>& sequence) override
    {
        mEntered.release();
        if (mHoldNext.exchange(false))
            mGate.acquire();
        QElapsedTimer timer;
        timer.start();
        mInner.analyse(nest, sequence);
        mLongestMs = std::max<qint64>(mLongestMs, timer.elapsed());
        mLastLength = sequence.count();
        mLastReached = mInner.mBuilder.mReached;
    }

    std::atomic<bool> mHoldNext{false};
    QSemaphore mEntered;
    QSemaphore mGate;
    std::atomic<qint64> mLongestMs{0};
    std::atomic<int> mLastLength{0};
    std::atomic<int> mLastReached{0};

private:
    domain::Blackboard mInner;
};

inline bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.width())
        && std::isfinite(r.height());
}

inline bool finitePoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// What the views rely on in a loaded nest and in its leaves; empty when all
// holds, else the first fault found.
inline QString faultOf(const domain::Nest& nest)
{
    const int count = nest.count();
    for (int i = 0; i < count; ++i) {
        const domain::Branch* branch = nest.branch(i);
        if (!branch)
            continue;
        if (!finiteRect(branch->mRect))
            return QStringLiteral("branch %1 has a rectangle that is not finite").arg(i);
        for (const domain::Pattern& pattern : branch->patterns()) {
            for (const int step : pattern.steps()) {
                if (step < 0 || step >= count)
                    return QStringLiteral("branch %1 has a pattern step %2 outside the nest")
                        .arg(i)
                        .arg(step);
            }
        }
    }
    ui::LeafList leaves;
    ui::LeafBuilder(&leaves).build(nest);
    ui::LeafLayout layout(&leaves);
    layout.normalize();
    layout.place(QRectF(12, 8, 776, 24), QRectF(12, 40, 776, 548));
    for (auto* node = leaves.firstNode(); node; node = node->next) {
        if (!finitePoint(node->item->mNorm) || !finitePoint(node->item->mLoc))
            return QStringLiteral("leaf %1 has a position that is not finite").arg(node->item->mIndex);
    }
    return QString();
}

// One recording whose down events name the keys in order.
inline QByteArray recording(const QStringList& keys)
{
    QByteArray text = "{";
    for (int i = 0; i < keys.size(); ++i) {
        if (i)
            text += ",";
        text += QStringLiteral("\"down\":[%1,\"%2\",%3,40]").arg(i).arg(keys[i]).arg(10 * i).toUtf8();
    }
    return text + "}\n";
}

// The peak resident memory of this process since the last resetPeak(), for
// the loader, which runs in it.
inline void resetPeak()
{
    // Memory freed by earlier rows goes back first, so it does not count.
    malloc_trim(0);
    QFile refs("/proc/self/clear_refs");
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

inline qint64 peakResident()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

} // namespace reliability
