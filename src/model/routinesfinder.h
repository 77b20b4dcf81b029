#pragma once

#include "discovery/discover.h"
#include "discovery/routine.h"
#include "domain/traces.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace ui {

// Finds the routines of a loaded log on a worker thread of its own, once its
// nest is on show, so that the map never waits for them. Only the newest
// traces handed over matter: handing over others, pausing and the
// destructor stop the search that runs. The thread starts with the first
// search.
//
// Its locks are the standard library's, which a ThreadSanitizer build sees
// through, so no hand-placed annotation is needed.
class RoutinesFinder : public QThread
{
    Q_OBJECT

public:
    explicit RoutinesFinder(QObject* parent = nullptr);
    ~RoutinesFinder() override;

    // UI thread. Takes traces over (they are left empty) and finds their
    // routines; the routines of any earlier traces are dropped, found or not.
    void find(domain::Traces& traces);
    // UI thread. Stops the search of the traces held, keeping them for
    // resume(). Nothing when they are searched no more.
    void pause();
    // UI thread. Searches the traces held again after a pause(), unless
    // their routines were found before it stopped them. False when there
    // is nothing left to find.
    bool resume();
    // UI thread. Stops the search and drops the traces and any routines
    // not yet taken.
    void clear();

    // UI thread. The routines of the traces of the last find(), once found:
    // true and routines theirs; false, and routines as they were, before.
    bool takeRoutines(discovery::Discovery& routines);
    // Any thread. How far the search under way is, 0 to 1000; false while
    // none runs.
    bool progress(int& perMille) const;

signals:
    // Emitted on the worker when the routines of the last find() can be
    // taken; never for a stopped search.
    void routinesFound();

protected:
    void run() override;

    // For tests, before the first find: searches go through function in
    // place of discovery's own. Called on the worker; control's cancel
    // flag is the finder's.
    using FindFunction
        = std::function<discovery::Discovery(const domain::Traces&, const discovery::Control&)>;
    void setFindFunction(FindFunction function) { mFindFunction = std::move(function); }

private:
    // Worker. Searches traces; mutex is unlocked meanwhile and held again
    // on return.
    void search(std::unique_lock<std::mutex>& lock);
    void wake(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    // Guarded by mMutex.
    bool mStop = false;
    bool mRequested = false; // mTraces wait to be searched
    quint64 mTicket = 0; // counts find() and clear()
    std::shared_ptr<const domain::Traces> mTraces; // of the last find(), until their routines are found
    bool mHasResult = false;
    discovery::Discovery mResult;

    // Set to stop the running search; cleared, under mMutex, as a search starts.
    std::atomic<bool> mCancel{false};
    std::atomic<int> mPerMille{-1}; // -1 while no search runs
    FindFunction mFindFunction;
};

} // namespace ui
