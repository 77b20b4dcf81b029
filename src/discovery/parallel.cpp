/*
 * Runs one function on the calling thread and on up to the asked number of pooled threads at once,
 * returning when all who joined are done. Each thread calls the whole function, so it must share
 * out the work itself. Threads start on demand and stay for later runs.
 */
#include "discovery/parallel.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace discovery {

namespace {

class Pool
{
public:
    ~Pool()
    {
        {
            // Set under the lock, so that no worker misses the wake between its check and its
            // wait.
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        for (std::thread& thread : mThreads)
            thread.join();
    }

    void run(int helpers, const std::function<void()>& loop)
    {
        std::unique_lock<std::mutex> running(mRunning, std::try_to_lock);
        // A caller that finds the pool busy runs alone instead of waiting.
        if (!running.owns_lock()) {
            loop();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            while (int(mThreads.size()) < helpers)
                mThreads.emplace_back([this] { work(); });
            mLoop = &loop;
            mSeats = helpers;
            mBusy = 0;
            ++mRound;
        }
        mWake.notify_all();
        loop();
        std::unique_lock<std::mutex> lock(mMutex);
        // Seats nobody took by now are given up: the work is done.
        mSeats = 0;
        // With the seats closed under the lock, no late worker can pick up loop, which belongs to
        // the caller, after run returns.
        mDone.wait(lock, [this] { return mBusy == 0; });
        mLoop = nullptr;
    }

private:
    void work()
    {
        unsigned long long seen = 0;
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            // The round keeps a worker from taking two seats in one run; the seats hold back
            // threads beyond the number asked for.
            mWake.wait(lock, [&] { return mStop || (mRound != seen && mSeats > 0); });
            if (mStop)
                return;
            seen = mRound;
            --mSeats;
            ++mBusy;
            const std::function<void()>* loop = mLoop;
            lock.unlock();
            (*loop)();
            lock.lock();
            if (--mBusy == 0)
                mDone.notify_all();
        }
    }

    std::mutex mRunning; // one run at a time
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDone;
    std::vector<std::thread> mThreads;
    const std::function<void()>* mLoop = nullptr;
    int mSeats = 0;
    int mBusy = 0;
    unsigned long long mRound = 0;
    bool mStop = false;
};

} // namespace

void runOnPool(int helpers, const std::function<void()>& loop)
{
    static Pool pool;
    pool.run(helpers, loop);
}

} // namespace discovery
