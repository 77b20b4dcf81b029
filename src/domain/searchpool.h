#pragma once

#include "domain/nest.h"

#include <QRectF>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace domain {

// A closed recording on its way to the search: the slots it staged and its
// sequence, with everything a searcher needs, so that it owes nothing to the
// reader that made it.
struct StagedRecording
{
    struct Slot
    {
        int mIndex;
        int mGesture;
        QRectF mRect;
        QString mKey;
    };
    std::vector<Slot> mSlots;
    std::vector<int> mSequence;
    int mKeyCount = 0; // slots the nest needs for this recording's indices
};

// Runs the cycle search of closed recordings on worker threads and merges
// their branches into the nest strictly in the order they were handed in,
// so the nest comes out as the one-thread road makes it. Recordings are
// independent until they are merged. The merge runs in lanes, each over the
// branches of its own indices and through the recordings in order, done by
// whichever worker finds a lane idle with work while the others search: no
// one merger holds the rest back, and every branch is merged as on one
// thread.
class SearchPool
{
public:
    // threads searching threads, at least 1.
    explicit SearchPool(int threads);
    ~SearchPool();
    SearchPool(const SearchPool&) = delete;
    SearchPool& operator=(const SearchPool&) = delete;

    // The searching threads worth starting here besides busy others (the
    // reading thread, and the filing one when there is one): the
    // processors less those, at most a few (the reader and one merge keep
    // only so many busy); 0 on one processor.
    static int threadsToUse(int busy = 1);
    int threadCount() const { return static_cast<int>(mThreads.size()); }

    // Starts a load into nest; cancel, when it turns true, drops what is
    // not searched yet.
    void begin(Nest* nest, const std::atomic<bool>* cancel);
    // Hands a recording over; blocks while too much is in flight, which
    // bounds the memory a fast reader can stage ahead of the search.
    void submit(StagedRecording&& recording);
    // An empty recording, holding the storage of one merged before when
    // there is one, for the caller to fill and hand over. Any thread may
    // ask.
    StagedRecording spareRecording();
    // Waits until every recording handed over is merged. False when memory
    // ran out on the way (the nest is then incomplete).
    bool drain();
    // drain(), and the load is over.
    bool finish();

    // Recordings handed over from now on are searched but not merged until
    // release(), or dropped by rollback(). A hold that would stall submit()
    // (too much held) is released there; rollback() then fails.
    void hold();
    void release();
    // Waits for the recordings before the hold to be merged and drops the
    // held ones, as if never handed over. False when the hold was released.
    bool rollback();

    // Of the load since begin(): nanoseconds the workers spent searching,
    // summed, and the events they were given ("up" left out).
    qint64 searchNs() const { return mSearchNs.load(); }
    qint64 searchedEvents() const { return mSearchedEvents.load(); }
    // Some recording's search stopped at its time budget.
    bool budgetSpent() const { return mBudgetSpent.load(); }

private:
    struct Job;
    struct Worker;
    struct Lane;

    void work(Worker* worker);
    void search(Worker* worker, Job& job);
    // Merges the ready recordings in order, in every idle lane with work;
    // the caller holds lock.
    void mergeReady(std::unique_lock<std::mutex>& lock);
    // Lets the lanes merge the next searched recordings in order, the nest
    // grown for them first; under the lock.
    void admit();
    // Ends the recordings every lane merged; under the lock.
    void retire();
    void mergeLane(Job& job, size_t lane);
    bool mayMerge(qint64 ticket) const { return ticket < mHoldFrom; }

    // Standard primitives rather than QMutex and QWaitCondition, whose
    // waits ThreadSanitizer does not follow in the Qt we build on.
    std::mutex mMutex;
    std::condition_variable mWork; // a job came, or stop
    std::condition_variable mRoom; // a job was merged, or the lanes rest
    std::deque<std::unique_ptr<Job>> mPending;
    std::map<qint64, std::unique_ptr<Job>> mReady;
    qint64 mNextTicket = 0;
    qint64 mNextMerge = 0;
    int mInFlight = 0; // handed over, not merged yet
    qint64 mEventsInFlight = 0;
    qint64 mPendingEvents = 0; // of the recordings no searcher took yet
    qint64 mAdmitted = 0; // recordings before it may be merged by the lanes
    std::vector<Lane> mLanes;
    int mBusyLanes = 0;
    // The slots the recordings merged need, when the nest grew past them;
    // -1 otherwise.
    int mNestCount = -1;
    std::vector<std::unique_ptr<Job>> mSpareJobs;
    // The storage of merged recordings, for the readers filling the next
    // ones (the parts' too, on threads of their own): under a lock of its
    // own, taken after mMutex where both are.
    std::mutex mSpareMutex;
    std::vector<StagedRecording> mSpareRecordings;
    qint64 mHoldFrom = NoHold; // tickets from this one wait unmerged
    static constexpr qint64 NoHold = std::numeric_limits<qint64>::max();
    bool mStop = false;
    bool mFailed = false;
    Nest* mNest = nullptr;
    const std::atomic<bool>* mCancel = nullptr;
    std::atomic<qint64> mSearchNs{0};
    std::atomic<qint64> mSearchedEvents{0};
    std::atomic<bool> mBudgetSpent{false};

    std::vector<std::unique_ptr<Worker>> mWorkers;
    // Joined threads, so that ThreadSanitizer sees the end of their work.
    std::vector<std::thread> mThreads;
};

} // namespace domain
