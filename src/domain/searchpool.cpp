#include "domain/searchpool.h"

#include "domain/blackboard.h"
#include "domain/workpool.h"

#include <QElapsedTimer>

#include <algorithm>
#include <new>

namespace domain {

namespace {

// Beyond this many searchers the reader, which parses alone, is the
// bottleneck on every log we measured.
constexpr int MostThreads = 4;
// What may be in flight at once: enough to keep every searcher busy behind
// one slow recording and to let the parts' parsers run ahead of the
// searchers, little enough to keep a staged copy of the log small.
constexpr int JobsPerThread = 64;
constexpr qint64 MostEventsInFlight = 4 * 1024 * 1024;
// Recordings go to a searcher in batches of about this many, so that a log
// of small recordings wakes a thread, and takes the lock, once a batch.
constexpr size_t BatchJobs = 4;
constexpr qint64 BatchEvents = 16 * 1024;
// Branches kept per searcher for the next recordings' stage: merged ones
// come back so that the search makes few new ones in a steady load. A
// searcher has up to its share of the recordings in flight, each with a
// branch a key, so a few hundred would not last: fresh branches grow their
// pattern storage from nothing, and freeing them was most of the
// allocator's work. Between loads fewer are kept.
constexpr size_t SpareBranches = 1024;
constexpr size_t IdleSpareBranches = 256;

} // namespace

struct SearchPool::Job
{
    Worker* mWorker = nullptr; // who searched it
    qint64 mTicket = 0;
    bool mSearched = false;
    bool mBudgetSpent = false;
    bool mSkip = false; // not to be merged: the load stops, or the nest could not grow
    StagedRecording mRecording;
    // The searched branches, in mRecording.mSlots' order.
    std::vector<std::unique_ptr<Branch>> mBranches;

    // Empty, for the next recording; the storage of a small one is kept.
    void reuse()
    {
        constexpr size_t KeptEvents = 16 * 1024;
        constexpr size_t KeptSlots = 1024;
        mWorker = nullptr;
        mSearched = mBudgetSpent = mSkip = false;
        mRecording.mSlots.clear();
        mRecording.mSequence.clear();
        mRecording.mKeyCount = 0;
        mBranches.clear();
        if (mRecording.mSequence.capacity() > KeptEvents)
            std::vector<int>().swap(mRecording.mSequence);
        if (mRecording.mSlots.capacity() > KeptSlots)
            std::vector<StagedRecording::Slot>().swap(mRecording.mSlots);
        if (mBranches.capacity() > KeptSlots)
            std::vector<std::unique_ptr<Branch>>().swap(mBranches);
    }
};

struct SearchPool::Worker
{
    // Indexed by key as the reader's stage is; only the slots of the
    // recording being searched are in use.
    Nest mStage;
    Blackboard mSearch;
    RecycleArray<int> mSequence{256};
    // Reset branches for the stage, and those the merge handed back (under
    // the pool's lock), taken over at the next batch.
    std::vector<std::unique_ptr<Branch>> mSpare;
    std::vector<std::unique_ptr<Branch>> mReturned;
};

struct SearchPool::Lane
{
    qint64 mNext = 0; // the first recording this lane has not merged
    bool mBusy = false;
    std::vector<Job*> mJobs; // being merged, outside the lock
};

SearchPool::SearchPool(int threads)
{
    threads = std::max(1, threads);
    // As many lanes as searchers: any of them may be merging while the
    // others search.
    mLanes.resize(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i) {
        mWorkers.push_back(std::make_unique<Worker>());
        Worker* worker = mWorkers.back().get();
        mThreads.emplace_back([this, worker] { work(worker); });
    }
}

SearchPool::~SearchPool()
{
    {
        std::lock_guard lock(mMutex);
        mStop = true;
        mPending.clear();
        mWork.notify_all();
    }
    for (std::thread& thread : mThreads)
        thread.join();
}

int SearchPool::threadsToUse(int busy)
{
    return std::clamp(processorCount() - busy, 0, MostThreads);
}

void SearchPool::begin(Nest* nest, const std::atomic<bool>* cancel)
{
    std::lock_guard lock(mMutex);
    mNest = nest;
    mCancel = cancel;
    mFailed = false;
    mSearchNs = 0;
    mSearchedEvents = 0;
    mBudgetSpent = false;
    mHoldFrom = NoHold;
    mNestCount = -1;
    for (auto& worker : mWorkers)
        worker->mSearch.setCancel(cancel);
}

StagedRecording SearchPool::spareRecording()
{
    std::lock_guard lock(mSpareMutex);
    if (mSpareRecordings.empty())
        return StagedRecording();
    StagedRecording spare = std::move(mSpareRecordings.back());
    mSpareRecordings.pop_back();
    return spare;
}

void SearchPool::submit(StagedRecording&& recording)
{
    const qint64 events = static_cast<qint64>(recording.mSequence.size());
    std::unique_lock lock(mMutex);
    std::unique_ptr<Job> job;
    if (mSpareJobs.empty()) {
        job = std::make_unique<Job>();
    } else {
        job = std::move(mSpareJobs.back());
        mSpareJobs.pop_back();
    }
    job->mRecording = std::move(recording);
    const auto room = [&] {
        return mInFlight == 0
            || (mInFlight < JobsPerThread * threadCount() && mEventsInFlight + events <= MostEventsInFlight);
    };
    // Held recordings wait for nothing but the end of the hold: once all
    // before it are merged and there is still no room, the hold goes.
    // What waits for a batch to fill is searched while this waits.
    if (!room())
        mWork.notify_all();
    mRoom.wait(lock, [&] { return room() || (mHoldFrom != NoHold && mNextMerge >= mHoldFrom); });
    if (!room()) {
        mHoldFrom = NoHold;
        mergeReady(lock);
        mRoom.wait(lock, room);
    }
    job->mTicket = mNextTicket++;
    ++mInFlight;
    mEventsInFlight += events;
    mPendingEvents += events;
    mPending.push_back(std::move(job));
    if (mPending.size() >= BatchJobs || mPendingEvents >= BatchEvents
        || mInFlight >= JobsPerThread * threadCount())
        mWork.notify_one();
}

void SearchPool::hold()
{
    std::lock_guard lock(mMutex);
    mHoldFrom = mNextTicket;
}

void SearchPool::release()
{
    std::unique_lock lock(mMutex);
    if (mHoldFrom == NoHold)
        return;
    mHoldFrom = NoHold;
    mergeReady(lock);
}

bool SearchPool::rollback()
{
    std::unique_lock lock(mMutex);
    if (mHoldFrom == NoHold)
        return false;
    mWork.notify_all();
    // Everything before the hold merged, and every held recording back from
    // its searcher.
    mRoom.wait(lock, [&] {
        return mBusyLanes == 0 && mNextMerge >= mHoldFrom
            && static_cast<qint64>(mPending.size() + mReady.size()) == mInFlight;
    });
    for (const auto& [ticket, job] : mReady) {
        if (job->mSearched)
            mSearchedEvents -= static_cast<qint64>(job->mRecording.mSequence.size());
    }
    mReady.clear();
    mPending.clear();
    mPendingEvents = 0;
    mInFlight = 0;
    mEventsInFlight = 0;
    mNextTicket = mHoldFrom;
    mHoldFrom = NoHold;
    return true;
}

bool SearchPool::drain()
{
    std::unique_lock lock(mMutex);
    mWork.notify_all();
    mRoom.wait(lock, [&] { return mInFlight == 0 && mBusyLanes == 0; });
    // The nest grew ahead of the keys while lanes merged; it comes back to
    // the count the recordings merged need, as the reader expects.
    if (mNest && mNestCount >= 0 && mNest->count() > mNestCount)
        mNest->resizeEmpty(mNestCount);
    mNestCount = -1;
    return !mFailed;
}

bool SearchPool::finish()
{
    const bool ok = drain();
    std::lock_guard lock(mMutex);
    mNest = nullptr;
    // Nothing is searched now: the spares are the lock's.
    for (auto& worker : mWorkers) {
        for (auto* list : {&worker->mSpare, &worker->mReturned}) {
            if (list->size() > IdleSpareBranches)
                list->resize(IdleSpareBranches);
        }
    }
    return ok;
}

void SearchPool::work(Worker* worker)
{
    std::vector<std::unique_ptr<Job>> batch;
    std::unique_lock lock(mMutex);
    for (;;) {
        mWork.wait(lock, [&] { return mStop || !mPending.empty(); });
        if (mPending.empty())
            return;
        qint64 events = 0;
        while (!mPending.empty() && (batch.empty() || (batch.size() < BatchJobs && events < BatchEvents))) {
            const qint64 size = static_cast<qint64>(mPending.front()->mRecording.mSequence.size());
            events += size;
            mPendingEvents -= size;
            batch.push_back(std::move(mPending.front()));
            mPending.pop_front();
        }
        if (!mPending.empty())
            mWork.notify_one();
        for (auto& branch : worker->mReturned) {
            if (worker->mSpare.size() < SpareBranches)
                worker->mSpare.push_back(std::move(branch));
        }
        worker->mReturned.clear();
        lock.unlock();
        for (auto& job : batch)
            search(worker, *job);
        lock.lock();
        for (auto& job : batch) {
            const qint64 ticket = job->mTicket;
            mReady.emplace(ticket, std::move(job));
            if (!mayMerge(ticket))
                mRoom.notify_all(); // a rollback may wait for it
        }
        batch.clear();
        mergeReady(lock);
    }
}

void SearchPool::mergeReady(std::unique_lock<std::mutex>& lock)
{
    // Each lane merges the branches of its indices, recording after
    // recording in order, so every branch sees the merges the one-thread
    // road makes; whoever finds a lane idle with recordings to merge takes
    // it, while other lanes go on with theirs.
    for (;;) {
        admit();
        size_t index = 0;
        while (index < mLanes.size() && (mLanes[index].mBusy || mLanes[index].mNext >= mAdmitted))
            ++index;
        if (index == mLanes.size())
            break;
        Lane& lane = mLanes[index];
        lane.mBusy = true;
        ++mBusyLanes;
        while (lane.mNext < mAdmitted) {
            const qint64 to = mAdmitted;
            lane.mJobs.clear();
            for (auto at = mReady.find(lane.mNext); at != mReady.end() && at->first < to; ++at)
                lane.mJobs.push_back(at->second.get());
            lock.unlock();
            for (Job* job : lane.mJobs)
                mergeLane(*job, index);
            lock.lock();
            lane.mNext = to;
            retire();
            admit();
        }
        lane.mBusy = false;
        --mBusyLanes;
        mRoom.notify_all(); // a drain or a rollback waits for the lanes to rest
    }
}

void SearchPool::admit()
{
    // The nest grows only while no lane touches it, and then ahead of the
    // keys, so that a log of ever new keys stops the lanes seldom.
    for (;;) {
        const auto found = mReady.find(mAdmitted);
        if (found == mReady.end() || !mayMerge(mAdmitted))
            return;
        Job& job = *found->second;
        const int keys = job.mRecording.mKeyCount;
        job.mSkip = job.mBranches.empty() || (mCancel && mCancel->load(std::memory_order_relaxed));
        if (!job.mSkip && mNest->count() < keys) {
            if (mBusyLanes > 0)
                return;
            const int count = mNest->count();
            const int ahead = count + std::min(count / 2, std::numeric_limits<int>::max() - count);
            if (mNest->resizeEmpty(std::max(keys, ahead)) || mNest->resizeEmpty(keys)) {
                mNestCount = keys;
            } else {
                mFailed = true;
                job.mSkip = true;
            }
        } else if (!job.mSkip && mNestCount >= 0) {
            mNestCount = std::max(mNestCount, keys);
        }
        if (job.mBudgetSpent)
            mBudgetSpent = true;
        ++mAdmitted;
    }
}

void SearchPool::retire()
{
    qint64 merged = mAdmitted;
    for (const Lane& lane : mLanes)
        merged = std::min(merged, lane.mNext);
    bool any = false;
    while (!mReady.empty() && mReady.begin()->first < merged) {
        std::unique_ptr<Job> job = std::move(mReady.begin()->second);
        mReady.erase(mReady.begin());
        ++mNextMerge;
        --mInFlight;
        mEventsInFlight -= static_cast<qint64>(job->mRecording.mSequence.size());
        any = true;
        // What the nest did not take goes back, reset, to its searcher, and
        // the job with its storage to the next recording handed over.
        if (job->mWorker) {
            std::vector<std::unique_ptr<Branch>>& back = job->mWorker->mReturned;
            for (std::unique_ptr<Branch>& branch : job->mBranches) {
                if (branch && back.size() < SpareBranches)
                    back.push_back(std::move(branch));
            }
        }
        if (mSpareJobs.size() < static_cast<size_t>(JobsPerThread * threadCount())) {
            job->reuse();
            {
                std::lock_guard spareLock(mSpareMutex);
                if (mSpareRecordings.size() < static_cast<size_t>(JobsPerThread * threadCount()))
                    mSpareRecordings.push_back(std::move(job->mRecording));
            }
            job->mRecording = StagedRecording();
            mSpareJobs.push_back(std::move(job));
        }
    }
    if (any)
        mRoom.notify_all();
}

void SearchPool::search(Worker* worker, Job& job)
{
    if (mCancel && mCancel->load(std::memory_order_relaxed))
        return;
    const StagedRecording& recording = job.mRecording;
    Nest& stage = worker->mStage;
    job.mWorker = worker;
    try {
        if (stage.count() < recording.mKeyCount && !stage.resizeEmpty(recording.mKeyCount))
            throw std::bad_alloc();
        std::vector<std::unique_ptr<Branch>>& spare = worker->mSpare;
        const auto branchAt = [&](int index) {
            if (spare.empty())
                return stage.ensureBranch(index);
            Branch* b = stage.ensureBranch(index, spare.back());
            if (!spare.back())
                spare.pop_back();
            return b;
        };
        for (const StagedRecording::Slot& slot : recording.mSlots) {
            Branch* b = branchAt(slot.mIndex);
            if (!b)
                throw std::bad_alloc();
            b->mKey = slot.mKey;
            b->mGesture = slot.mGesture;
            b->mRect = slot.mRect;
        }
        const int n = static_cast<int>(recording.mSequence.size());
        if (!worker->mSequence.resize(n))
            throw std::bad_alloc();
        std::copy(recording.mSequence.begin(), recording.mSequence.end(), worker->mSequence.data());
        QElapsedTimer timer;
        timer.start();
        worker->mSearch.analyse(&stage, worker->mSequence);
        mSearchNs += timer.nsecsElapsed();
        mSearchedEvents += n;
        job.mSearched = true;
        job.mBudgetSpent = worker->mSearch.budgetSpent();
        // The searched branches leave the stage whole: a slot makes its
        // branch again when a later recording uses it.
        job.mBranches.reserve(recording.mSlots.size());
        for (const StagedRecording::Slot& slot : recording.mSlots)
            job.mBranches.push_back(stage.takeSlot(slot.mIndex));
    } catch (const std::bad_alloc&) {
        job.mBranches.clear();
        std::lock_guard lock(mMutex);
        mFailed = true;
    }
    for (const StagedRecording::Slot& slot : recording.mSlots) {
        if (Branch* b = stage.branch(slot.mIndex))
            b->reset();
    }
}

void SearchPool::mergeLane(Job& job, size_t lane)
{
    // Only the lanes touch the nest while a load runs, each its own slots;
    // slots get their branches from the recordings, or at the end of the
    // load.
    bool merges = !job.mSkip;
    const size_t lanes = mLanes.size();
    int seen = 0;
    for (size_t k = 0; k < job.mBranches.size(); ++k) {
        // Another lane's branches are not even looked at: it moves them.
        const int index = job.mRecording.mSlots[k].mIndex;
        if (static_cast<size_t>(index) % lanes != lane)
            continue;
        std::unique_ptr<Branch>& branch = job.mBranches[k];
        if (!branch)
            continue;
        // A recording may bring thousands of branches, a branch hundreds of
        // thousands of patterns: a stop is looked at in both.
        if (merges && ++seen % 256 == 0 && mCancel && mCancel->load(std::memory_order_relaxed))
            merges = false;
        if (merges)
            mNest->adoptBranch(index, branch, mCancel);
        if (branch)
            branch->recycle();
    }
}

} // namespace domain
