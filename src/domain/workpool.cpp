/*
 * Runs one loop on the calling thread and on helper threads that outlive the call. run() queues an
 * entry with a number of seats, wakes the pool and runs the loop itself; idle threads in work()
 * take seats, run the same loop and report through mBusy and mFailure. mMutex guards this shared
 * state but is released while a loop runs, so a loop may call run() again.
 */
#include "domain/workpool.h"

#include <QThread>

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace domain {

namespace {

class Pool
{
public:
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        for (std::thread& thread : mThreads)
            thread.join();
    }

    void run(int helpers, const std::function<void()>& loop)
    {
        std::list<Run>::iterator run;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Threads are added and kept until the pool ends: with 3 there, a call for 5 starts 2.
            while (int(mThreads.size()) < helpers)
                mThreads.emplace_back([this] { work(); });
            run = mRuns.insert(mRuns.end(), Run{&loop, helpers, 0, nullptr});
        }
        mWake.notify_all();
        std::exception_ptr failure;
        try {
            loop();
        } catch (...) {
            failure = std::current_exception();
        }
        std::unique_lock<std::mutex> lock(mMutex);
        // Seats nobody took by now are given up: the work is done.
        run->mSeats = 0;
        // Helpers use the caller's loop and this entry by pointer and iterator, so neither may go
        // before the last helper is out.
        mDone.wait(lock, [&] { return run->mBusy == 0; });
        // The caller's own exception goes ahead of a helper's.
        if (!failure)
            failure = run->mFailure;
        mRuns.erase(run);
        lock.unlock();
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    struct Run
    {
        const std::function<void()>* mLoop;
        int mSeats; // helpers it may still take
        int mBusy; // helpers in its loop
        std::exception_ptr mFailure; // a helper's, for the caller to throw
    };

    std::list<Run>::iterator seat()
    {
        return std::find_if(mRuns.begin(), mRuns.end(), [](const Run& run) { return run.mSeats > 0; });
    }

    void work()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mWake.wait(lock, [&] { return mStop || seat() != mRuns.end(); });
            if (mStop)
                return;
            const std::list<Run>::iterator run = seat();
            // Seat and busy count change under one lock, so run() can't see mBusy at 0 while a
            // helper is on its way in.
            --run->mSeats;
            ++run->mBusy;
            lock.unlock();
            std::exception_ptr failure;
            try {
                (*run->mLoop)();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure && !run->mFailure)
                run->mFailure = failure;
            if (--run->mBusy == 0)
                mDone.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDone;
    std::vector<std::thread> mThreads;
    // The calls running; a list, so that each call's place stays put.
    std::list<Run> mRuns;
    bool mStop = false;
};

} // namespace

int processorCount()
{
    int available = QThread::idealThreadCount();
#ifdef Q_OS_LINUX
    cpu_set_t set;
    // The affinity mask, when it can be read, replaces Qt's count.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        available = CPU_COUNT(&set);
#endif
    return std::max(1, available);
}

void runOnPool(int helpers, const std::function<void()>& loop)
{
    if (helpers <= 0) {
        loop();
        return;
    }
    // Made by the first call that wants helpers; its destructor joins the threads at exit.
    static Pool pool;
    pool.run(helpers, loop);
}

} // namespace domain
