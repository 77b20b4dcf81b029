#include "model/routinesfinder.h"

#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ui {

RoutinesFinder::RoutinesFinder(QObject* parent)
    : QThread(parent)
{
}

RoutinesFinder::~RoutinesFinder()
{
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mStop = true;
        mCancel = true;
        mWake.notify_one();
    }
    wait();
    // QThread's own end is not one the sanitizer sees; the worker's last
    // unlock is, and orders everything it did before the members go.
    std::lock_guard<std::mutex> lock(mMutex);
}

void RoutinesFinder::wake(std::unique_lock<std::mutex>& lock)
{
    mRequested = true;
    mCancel = true; // whatever runs is for other traces, or is to start over
    mWake.notify_one();
    lock.unlock();
    if (!isRunning())
        start(QThread::LowPriority);
}

void RoutinesFinder::find(domain::Traces& traces)
{
    auto held = std::make_shared<domain::Traces>();
    std::swap(*held, traces);
    discovery::Discovery dropped;
    std::unique_lock<std::mutex> lock(mMutex);
    ++mTicket;
    mTraces = std::move(held);
    mHasResult = false;
    std::swap(dropped, mResult);
    wake(lock);
}

void RoutinesFinder::pause()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRequested = false;
    mCancel = true;
}

bool RoutinesFinder::resume()
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mTraces)
        return false;
    wake(lock);
    return true;
}

void RoutinesFinder::clear()
{
    std::shared_ptr<const domain::Traces> dropped;
    discovery::Discovery droppedResult;
    std::lock_guard<std::mutex> lock(mMutex);
    ++mTicket;
    mRequested = false;
    mCancel = true;
    std::swap(dropped, mTraces);
    mHasResult = false;
    std::swap(droppedResult, mResult);
}

bool RoutinesFinder::takeRoutines(discovery::Discovery& routines)
{
    discovery::Discovery old;
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mHasResult)
        return false;
    mHasResult = false;
    std::swap(old, routines);
    std::swap(routines, mResult);
    return true;
}

bool RoutinesFinder::progress(int& perMille) const
{
    const int now = mPerMille.load(std::memory_order_relaxed);
    if (now < 0)
        return false;
    perMille = now;
    return true;
}

void RoutinesFinder::run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStop) {
        // The flag is set before every wake-up, so one posted while a search
        // ran is not lost.
        if (!mRequested) {
            mWake.wait(lock);
            continue;
        }
        mRequested = false;
        if (mTraces)
            search(lock);
    }
}

void RoutinesFinder::search(std::unique_lock<std::mutex>& lock)
{
    std::shared_ptr<const domain::Traces> traces = mTraces;
    const quint64 ticket = mTicket;
    // Only a pause, a find or the destructor that comes after this may stop it.
    if (!mStop)
        mCancel = false;
    mPerMille = 0;
    lock.unlock();

    discovery::Control control;
    control.mCancel = &mCancel;
    control.mPerMille = &mPerMille;
    // Memory that runs out comes back as the discovery's mOutOfMemory.
    discovery::Discovery found = mFindFunction ? mFindFunction(*traces, control)
                                               : discovery::discover(*traces, discovery::Settings(), control);
    mPerMille = -1;

    lock.lock();
    const bool current = !found.mCancelled && ticket == mTicket && !mStop;
    const bool stopping = mStop;
    if (current) {
        mResult = std::move(found);
        mHasResult = true;
        mRequested = false;
        // Found once for good: the traces are needed no more.
        mTraces.reset();
    }
    lock.unlock();
    // The last reference to a stopped or finished search's traces, and
    // discovery's working storage, go back whole, so that log after log the
    // process keeps no more than the first one did.
    traces.reset();
    found = discovery::Discovery();
#ifdef __GLIBC__
    // A finder that is ending gives nothing back: that would only delay it.
    if (!stopping)
        malloc_trim(0);
#endif
    if (current)
        emit routinesFound();
    lock.lock();
}

} // namespace ui
