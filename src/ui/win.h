#pragma once

#include "discovery/routine.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "model/loadthread.h"
#include "model/logcounts.h"
#include "model/routinesfinder.h"
#include "model/selectionhistory.h"
#include "model/shared.h"
#include "ui/look.h"
#include "ui/picture.h"
#include "ui/viewassembly.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <QUrl>

class QAction;
class QLabel;
class QVariant;

namespace ui {

class LeafView;
class LegendWindow;
class RoutinesWindow;
class SelectionView;

// The main window. It owns the loader and the nest on show, hands load
// requests to the loader and takes finished loads in. What became of a load
// it says in the notice line under the strip, which the next load clears.
class Win : public QMainWindow
{
    Q_OBJECT

public:
    explicit Win(QWidget* parent = nullptr);
    ~Win() override;

    // The notice line's texts, for the window and its tests. name is the
    // file's name without its folder.
    static QString stoppedNotice(const QString& name, qint64 line, qint64 column);
    static QString cannotOpenNotice(const QString& name, const QString& reason);
    static QString noMemoryNotice(const QString& name);
    static QString progressNotice(const QString& name, int percent);
    // Once the whole file is read, while its recordings are searched.
    static QString analysingNotice(const QString& name);
    // The one of the two a running load calls for, read of size bytes read.
    static QString loadingNotice(const QString& name, qint64 read, qint64 size);
    // The file a "last-file" value names: a URL, or a plain absolute path
    // (written by hand or by an older build); empty for anything else.
    static QUrl lastFileUrl(const QVariant& value);
    static QString routinesProgressNotice(const QString& name, int percent);
    // The notice a load's report calls for; empty when it read to its end.
    static QString noticeFor(const QUrl& url, const domain::LoadReport& report);
    // What a load that read its file says: where it stopped, a recording left
    // open, escapes that began partway, a search cut by its time limit.
    static QString loadedNotice(const QString& name, const domain::LoadReport& report);

    // What the views show, for tests that look at it.
    const Shared& shared() const { return mShared; }

    // Draws the views as they are on show (fitted: at the fitted zoom) into
    // path, as File > Export Picture... does; says why not in the notice line.
    bool exportPicture(const QString& path, PictureFormat format, bool fitted);

private slots:
    void requestLoad(const QUrl& url);
    void loadFinished();
    void routinesFound();
    void requestOpenDialog();
    void selectByRank();
    // Writes the routines of the log on show as the command line's CSV.
    void exportRoutines();

public:
    // Writes the routines' CSV to path, whole or not at all; false, with
    // error set, when it could not.
    bool writeRoutinesCsv(const QString& path, QString* error) const;
    const discovery::Discovery& routines() const { return mRoutines; }
    // The routines of the log on show are still being found.
    bool findingRoutines() const { return mFindingRoutines; }

signals:
    // The routines of the log on show were found and are listed now.
    void routinesShown();

private:
    void createMenus();
    void createFileMenu();
    void createSelectMenu();
    void createViewMenu();
    void createHelpMenu();
    void startLoad(const QUrl& url);
    void reload();
    // Takes in what the loader has for the window: a finished load or what
    // kept one from giving a log.
    void takeIn();
    // How far the running load has read; ends the busy state once the
    // loader has nothing more.
    void pollLoad();
    // The notice line's progress of the load or, after it, of the search
    // for its routines.
    void showProgress();
    void endLoading();
    // The nest on show is new: its routines are found from traces.
    void findRoutines(domain::Traces& traces);
    void noRoutines();
    void routinesStateChanged();
    void setNotice(const QString& text);
    // The log on show changed: a different file starts with nothing
    // selected, and the commands that need a log follow whether one is.
    void showFile(const QUrl& url);
    void exportPictureDialog();
    // A selection came about: remembered for Undo and Redo Selection.
    void noteSelection();
    void stepHistory(bool back);
    void updateHistoryActions();
    void showHelpWindow(QWidget*& window, int which);

    // The order matters: the loader is declared last so that it goes first
    // and its worker has stopped before anything it could reach is destroyed.
    Look mLook;
    domain::Nest mNest;
    discovery::Discovery mRoutines; // found in mNest's log
    Shared mShared;
    SelectionView* mSelectionView = nullptr;
    LeafView* mLeafView = nullptr;
    RoutinesWindow* mRoutinesWindow = nullptr; // made when first asked for; a child
    AssembledViews mViews;
    QLabel* mNotice = nullptr; // in the left panel, under the strip
    // Enabled while a log is on show.
    QAction* mReloadAction = nullptr;
    QAction* mByRankAction = nullptr;
    QAction* mRoutinesAction = nullptr;
    QAction* mExportAction = nullptr;
    QAction* mExportRoutinesAction = nullptr; // once the routines are found
    QLabel* mCounts = nullptr; // under the notice line: what the log on show holds
    LogCounts mLogCounts; // what mCounts says
    SelectionHistory mHistory;
    bool mRestoring = false; // an undo or redo is setting the selection
    QAction* mUndoSelection = nullptr;
    QAction* mRedoSelection = nullptr;
    QWidget* mLegendWindow = nullptr; // each made when first asked for; children
    QWidget* mKeysWindow = nullptr;
    QWidget* mAboutWindow = nullptr;
    bool mShowingProgress = false;
    QUrl mShown; // the file on show; empty when none
    QString mLoadingName; // of the newest request
    bool mLoading = false;
    bool mFindingRoutines = false; // of the log on show
    QElapsedTimer mLoadClock; // since the newest request
    QTimer mPoll; // runs while mLoading or mFindingRoutines
    // The finder reaches nothing of the window's; the loader goes first.
    RoutinesFinder mRoutinesFinder;
    LoadThread mLoadThread;
};

} // namespace ui
