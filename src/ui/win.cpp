/*
 * Runs the main window: it builds the views, menus and status lines, starts loads and takes in
 * their results. A request goes through startLoad to the worker, whose signal brings loadFinished;
 * takeIn then receives the nest, rebuilds the leaves, drops what belonged to the old log and hands
 * the traces to the routines finder. A timer polls for progress while a load or a search is under
 * way. The flags mLoading, mFindingRoutines and mShowingProgress settle when that timer may stop
 * and which notice may be replaced.
 */
#include "ui/win.h"

#include "discovery/routinewriter.h"
#include "model/logcounts.h"
#include "model/rankselection.h"
#include "ui/csvimportdialog.h"
#include "ui/helpwindows.h"
#include "ui/leafview.h"
#include "ui/routineswindow.h"
#include "ui/selectionview.h"
#include "ui/viewassembly.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QSettings>
#include <QSizePolicy>
#include <QSplitter>
#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace ui {

namespace {

const char* const LastFileKey = "last-file";
// How often the window looks at a running load, and how long a load runs
// before its progress is shown.
constexpr int PollMs = 100;
constexpr qint64 QuietMs = 500;

QString nameOf(const QUrl& url)
{
    // The file name leaves out the URL's query, which carries the import options of a CSV log, so
    // notices show the name alone.
    return url.fileName();
}

} // namespace

Win::Win(QWidget* parent)
    : QMainWindow(parent)
    , mShared(nullptr)
    , mLoadThread(nullptr)
{
    // The application's font, not the window's: every view measures with it.
    mLook.init(QFontMetrics(QApplication::font()));

    QWidget* central = new QWidget(nullptr);
    setCentralWidget(central);

    QGridLayout* grid = new QGridLayout(nullptr);
    QSplitter* splitter = new QSplitter(Qt::Horizontal, nullptr);
    // The strip's constructor reads its top margin from mLook, so mLook has to be initialised
    // before this call.
    mViews = assembleViews(&mLook, &mShared, splitter);
    mSelectionView = mViews.mSelectionView;
    mLeafView = mViews.mLeafView;
    connect(mLeafView, &LeafView::requestLoad, this, &Win::requestLoad);

    // Hidden while empty, so that it takes no room from the strip.
    mNotice = new QLabel(nullptr);
    mNotice->setObjectName(QStringLiteral("notice"));
    mNotice->setWordWrap(true);
    mNotice->setTextFormat(Qt::PlainText);
    mNotice->setContentsMargins(6, 4, 6, 4);
    // Preferred, not Maximum: a wrapped line in the narrow panel needs more
    // height than its hint, which is measured at a wide width.
    mNotice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    mNotice->hide();
    // Quiet: small grey text, empty until a log is on show.
    mCounts = new QLabel(nullptr);
    mCounts->setObjectName(QStringLiteral("counts"));
    mCounts->setWordWrap(true);
    mCounts->setTextFormat(Qt::PlainText);
    mCounts->setContentsMargins(6, 2, 6, 4);
    mCounts->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    mCounts->setStyleSheet(QStringLiteral("color: rgb(90, 90, 90); font-size: small;"));
    mCounts->hide();
    // assembleViews gives the panel a QBoxLayout, so the cast holds; adding the labels makes them
    // the panel's children, below the strip.
    if (auto* column = qobject_cast<QBoxLayout*>(mViews.mPanel->layout())) {
        column->addWidget(mNotice, 0);
        column->addWidget(mCounts, 0);
        // The strip takes the room the lines leave, so they sit together
        // at the panel's foot.
        column->setStretchFactor(mSelectionView, 1);
    }
    mLeafView->setLabelsShown(true);

    grid->addWidget(splitter, 0, 0);
    central->setLayout(grid);

    setWindowTitle(tr("Varnelle"));
    // showFile and routinesStateChanged use the actions made here without a null check, so the
    // menus must exist before the first load can finish.
    createMenus();
    // The starting selection is recorded before the connection below adds later ones, which gives
    // the first change something to go back to.
    mHistory.record(mShared.selection());
    connect(&mShared, &Shared::onSelectionChanged, this, [this](quint64 mask) {
        if (mask & Shared::SelectionChanged)
            noteSelection();
    });
    // On the central widget, not the window: the menus and the dialogs are
    // the window's children too, and keep the platform's look.
    central->setStyleSheet(WindowStyleSheet);

    // Emitted on the worker, so the slot runs queued on this thread.
    connect(&mLoadThread, &LoadThread::loadFinished, this, &Win::loadFinished);
    connect(&mRoutinesFinder, &RoutinesFinder::routinesFound, this, &Win::routinesFound);
    mPoll.setInterval(PollMs);
    // Only progress is polled; what became of a load comes with its signal.
    connect(&mPoll, &QTimer::timeout, this, &Win::pollLoad);

    // Cleared at once: a file whose load never finishes is not tried again
    // at the next start.
    QSettings settings;
    // Read before the next line clears it; takeIn writes the URL back once the load has given a
    // log to show.
    const QUrl url = lastFileUrl(settings.value(LastFileKey, QUrl()));
    settings.setValue(LastFileKey, QUrl());
    if (!url.isEmpty())
        startLoad(url);
}

Win::~Win()
{
    // Stopped at once, so that it winds down while the loader stops.
    mRoutinesFinder.clear();
}

QString Win::stoppedNotice(const QString& name, qint64 line, qint64 column)
{
    // One arg call with all the strings fills the markers in a single pass, so a file name that
    // itself contains "%1" is not filled in again.
    return tr("Read up to line %1, column %2 of %3; the rest is not a log")
        .arg(QString::number(line), QString::number(column), name);
}

QString Win::cannotOpenNotice(const QString& name, const QString& reason)
{
    return tr("Cannot open %1: %2").arg(name, reason);
}

QString Win::noMemoryNotice(const QString& name)
{
    return tr("Not enough memory to show %1").arg(name);
}

QString Win::progressNotice(const QString& name, int percent)
{
    // The last percent sign has no digit after it and stays as text: 42 reads "42%".
    return tr("Reading %1: %2%").arg(name, QString::number(percent));
}

QString Win::analysingNotice(const QString& name)
{
    return tr("Analysing %1\u2026").arg(name);
}

QString Win::loadingNotice(const QString& name, qint64 read, qint64 size)
{
    // The last block read is not the end of the load: the search and the
    // merge of the recordings still run, and "100%" would look stuck.
    if (read >= size)
        return analysingNotice(name);
    // 512 of 2048 bytes gives 25. An empty file, 0 of 0, has already returned above, so it does
    // not divide by zero here, and 999 of 1000 gives 99.
    return progressNotice(name, int(qBound<qint64>(qint64(0), read * 100 / size, qint64(99))));
}

// Turns the stored setting into the URL to load at start. A URL with a scheme passes unchanged and
// an absolute path such as "/logs/a.txt" becomes a file URL. A relative path gives an empty URL,
// for which the constructor starts no load.
QUrl Win::lastFileUrl(const QVariant& value)
{
    const QUrl url = value.toUrl();
    if (url.isEmpty() || !url.scheme().isEmpty())
        return url;
    // A URL without a scheme is a path as it was written.
    const QString path = value.toString();
    if (QDir::isAbsolutePath(path))
        return QUrl::fromLocalFile(path);
    return QUrl();
}

QString Win::loadedNotice(const QString& name, const domain::LoadReport& report)
{
    // One line for each thing to say, worst first.
    QStringList lines;
    if (report.mStoppedEarly) {
        // The reason and the NUL remark are added to this same line, so an early stop takes one
        // line of the notice however much is known about it.
        QString line = stoppedNotice(name, report.mStopLine, report.mStopColumn);
        if (!report.mStopReason.isEmpty())
            line += QStringLiteral(": ") + report.mStopReason;
        if (report.mStoppedAtNul)
            line += tr(" (a NUL character: it is not UTF-8 text)");
        lines << line;
    }
    if (report.mUnclosed)
        lines << tr("The last recording of %1 was not closed; its events up to there are shown").arg(name);
    if (report.mMode == json::StringMode::Mixed)
        lines << tr("%1 was read without escapes up to line %2, column %3, and with escapes from there")
                     .arg(name, QString::number(report.mEscapesLine), QString::number(report.mEscapesColumn));
    if (report.mBudgetSpent)
        lines << tr("The search for routines in %1 stopped at its time limit; another machine may find "
                    "more or fewer")
                     .arg(name);
    // The four conditions are independent, so a load can give up to four lines. With none of them
    // the string is empty, and setNotice hides the label.
    return lines.join(QLatin1Char('\n'));
}

QString Win::routinesProgressNotice(const QString& name, int percent)
{
    return tr("Finding routines in %1: %2%").arg(name, QString::number(percent));
}

QString Win::noticeFor(const QUrl& url, const domain::LoadReport& report)
{
    const QString name = nameOf(url);
    switch (report.mOutcome) {
    case domain::LoadReport::Loaded:
        return loadedNotice(name, report);
    case domain::LoadReport::CannotOpen:
        return cannotOpenNotice(name, report.mError.isEmpty() ? tr("unknown reason") : report.mError);
    case domain::LoadReport::OutOfMemory:
        return noMemoryNotice(name);
    case domain::LoadReport::Failed:
        return tr("Cannot read %1: %2")
            .arg(name, report.mError.isEmpty() ? tr("unknown reason") : report.mError);
    // A cancelled load has nothing to tell: the empty string below clears the notice.
    case domain::LoadReport::Cancelled:
        break;
    }
    return QString();
}

void Win::requestLoad(const QUrl& url)
{
    startLoad(url);
}

void Win::loadFinished()
{
    // Taken in before pollLoad: a new log sets mFindingRoutines here, and endLoading must see that
    // flag to leave the timer running for the search.
    takeIn();
    pollLoad();
}

void Win::startLoad(const QUrl& url)
{
    // A refused request changes nothing: the search, the notice and the cursor stay as they are.
    if (!mLoadThread.request(url))
        return;
    // The search gives the new load the processors; should the load not
    // give a log to show, the search goes on where it was.
    mRoutinesFinder.pause();
    setNotice(QString());
    mLoadingName = nameOf(url);
    // Restarted by each accepted request, so both the quiet time before progress shows and the
    // elapsed time given to countLog run from the latest one.
    mLoadClock.start();
    if (!mLoading) {
        mLoading = true;
        // Busy but usable: the window stays live while the worker reads.
        setCursor(Qt::BusyCursor);
        mPoll.start();
    }
}

void Win::reload()
{
    // mShown keeps its query, so a CSV log is read again with the options it was imported with.
    if (!mShown.isEmpty())
        startLoad(mShown);
}

void Win::takeIn()
{
    QUrl url;
    domain::LoadReport report;
    domain::Traces traces;
    // The result lands in mNest itself, which the leaves point into. The two outcomes that change
    // the nest therefore rebuild the leaves first, before the selection or a window can look at
    // them.
    switch (mLoadThread.takeResult(mNest, url, report, &traces)) {
    case LoadThread::Take::Taken: {
        // Compared now, because showFile overwrites mShown.
        const bool sameFile = url == mShown;
        rebuildLeaves(mNest, mShared, mViews);
        mShared.setSearchedEvents(report.mSearchedEvents);
        // Sets mShown before findRoutines runs, since that updates the export action from it.
        showFile(url);
        // Empties mRoutines before the routines window hears of the new nest, so the window does
        // not read the old log's routines against it.
        findRoutines(traces);
        if (mRoutinesWindow)
            mRoutinesWindow->nestChanged();
        update();
        setNotice(noticeFor(url, report));
        mLogCounts = countLog(nameOf(url), mNest, report, mLoadClock.elapsed());
        mCounts->setText(countsLine(mLogCounts));
        mCounts->show();
        // Another log's selections name other keys.
        if (!sameFile) {
            // showFile may have changed the selection, which noteSelection recorded as a step.
            // Clearing afterwards drops that step with the old log's, and the current selection
            // becomes the starting point.
            mHistory.clear();
            mHistory.record(mShared.selection());
            updateHistoryActions();
        }
        QSettings settings;
        settings.setValue(LastFileKey, url);
        break;
    }
    case LoadThread::Take::Failed:
        // The nest came back empty rather than half copied; the leaves
        // must not keep pointing at what it held.
        rebuildLeaves(mNest, mShared, mViews);
        // The old routines go together with the nest they were found in, before the routines
        // window reads either again.
        noRoutines();
        mShared.setSearchedEvents(0);
        // An empty URL disables the actions that need a log, including the routine export, which
        // noRoutines may just have enabled while mShown still named the old log.
        showFile(QUrl());
        if (mRoutinesWindow)
            mRoutinesWindow->nestChanged();
        update();
        setNotice(noMemoryNotice(nameOf(url)));
        mCounts->clear();
        mCounts->hide();
        mHistory.clear();
        mHistory.record(mShared.selection());
        updateHistoryActions();
        break;
    case LoadThread::Take::NotLoaded:
        // What is on show stays, and so does the search for its routines.
        setNotice(noticeFor(url, report));
        // Undoes the pause made in startLoad, since no new log takes the finder over.
        mRoutinesFinder.resume();
        break;
    // The signal found no result left to take, so what is on show and the notice stay.
    case LoadThread::Take::Nothing:
        break;
    }
}

void Win::pollLoad()
{
    // While the worker is still busy, as with a further request, the cursor and the timer are
    // kept.
    if (mLoading && !mLoadThread.isBusy())
        endLoading();
    showProgress();
}

void Win::showProgress()
{
    // A notice of the load's own stays until the next load.
    if (mLoadClock.elapsed() < QuietMs || !(mNotice->isHidden() || mShowingProgress))
        return;
    qint64 read = 0;
    qint64 size = 0;
    int perMille = 0;
    // A running load goes before the search, which is paused meanwhile. If the load has no
    // progress to report, the notice is left alone rather than falling back to the search.
    if (mLoading) {
        if (mLoadThread.progress(read, size)) {
            setNotice(loadingNotice(mLoadingName, read, size));
            // Set after setNotice, which clears it. Without the flag the next tick would take the
            // text for a lasting notice and stop updating it.
            mShowingProgress = true;
        }
    } else if (mFindingRoutines && mRoutinesFinder.progress(perMille)) {
        // The finder counts in thousandths: 437 is shown as 43%.
        setNotice(routinesProgressNotice(nameOf(mShown), perMille / 10));
        mShowingProgress = true;
    }
}

void Win::endLoading()
{
    mLoading = false;
    // A search still under way needs the timer for its own progress; routinesFound stops it then.
    if (!mFindingRoutines)
        mPoll.stop();
    unsetCursor();
    // Only a progress text is removed. A notice that takeIn has just set left the flag false, so
    // it stays for the user to read.
    if (mShowingProgress)
        setNotice(QString());
}

void Win::findRoutines(domain::Traces& traces)
{
    // Emptied in place, because the routines window holds the address of mRoutines.
    mRoutines = discovery::Discovery();
    mRoutinesFinder.find(traces);
    mFindingRoutines = true;
    mPoll.start();
    routinesStateChanged();
}

void Win::noRoutines()
{
    mRoutinesFinder.clear();
    mRoutines = discovery::Discovery();
    // The timer is not stopped here: loadFinished calls pollLoad next, and endLoading stops it
    // once the worker is idle and this flag is false.
    mFindingRoutines = false;
    routinesStateChanged();
}

void Win::routinesFound()
{
    if (!mRoutinesFinder.takeRoutines(mRoutines))
        return; // a stale signal: a newer log's routines are under way
    mFindingRoutines = false;
    if (!mShown.isEmpty()) {
        // The counts line was written when the log was taken in, with the search still to come, so
        // the number of routines is filled in now.
        mLogCounts.mRoutines = static_cast<qint64>(mRoutines.mRoutines.size());
        mCounts->setText(countsLine(mLogCounts));
    }
    // While a load is running, the timer and the notice belong to it and are left alone.
    if (!mLoading) {
        mPoll.stop();
        if (mShowingProgress)
            setNotice(QString());
        // Comes after the progress text is removed, as clearing the notice later would wipe this
        // message.
        if (mRoutines.mOutOfMemory)
            setNotice(tr("Not enough memory to find the routines in %1").arg(nameOf(mShown)));
    }
    routinesStateChanged();
    // Emitted last, so that receivers find the routines window and the export action already up to
    // date.
    emit routinesShown();
}

void Win::routinesStateChanged()
{
    // The window is made on first use. If it does not exist yet, it gets the flag when the menu
    // action creates it.
    if (mRoutinesWindow)
        mRoutinesWindow->setFinding(mFindingRoutines);
    mExportRoutinesAction->setEnabled(!mShown.isEmpty() && !mFindingRoutines);
}

void Win::showFile(const QUrl& url)
{
    // Slots are positions in the nest: on another log the same numbers
    // name other keys, which the user never chose.
    if (url != mShown) {
        mShared.setSelection(Selection());
        // Needed besides setSelection, which resets the index only when the selection differs:
        // going from an empty selection to an empty one would keep the old log's index.
        mShared.setPatternIndex(0);
        // The old log's zoom may show an empty corner of this one.
        mLeafView->zoomToFit();
    }
    // A reload has the same URL and skips the block above, so the selection, the pattern and the
    // zoom survive it.
    mShown = url;
    const bool shown = !url.isEmpty();
    mReloadAction->setEnabled(shown);
    mByRankAction->setEnabled(shown);
    mRoutinesAction->setEnabled(shown);
    mExportAction->setEnabled(shown);
    // In takeIn this still sees the flag of the previous search; findRoutines follows and sets the
    // action again from the new one.
    mExportRoutinesAction->setEnabled(shown && !mFindingRoutines);
}

void Win::setNotice(const QString& text)
{
    mShowingProgress = false;
    mNotice->setText(text);
    mNotice->setVisible(!text.isEmpty());
}

void Win::requestOpenDialog()
{
    const QString name = QFileDialog::getOpenFileName(this, tr("Open Log"), QString(),
        tr("Log Files (*.txt *.json *.log)") + QStringLiteral(";;") + tr("CSV Logs (*.csv *.tsv)"));
    if (name.isEmpty())
        return;
    QUrl url = QUrl::fromLocalFile(name);
    if (CsvImportDialog::wants(name)) {
        // What was chosen for the last CSV log shown is offered again.
        domain::CsvOptions options;
        // With no log on show, the URL kept in the settings is asked instead.
        const QUrl last = mShown.isEmpty() ? QSettings().value(LastFileKey, QUrl()).toUrl() : mShown;
        // A last log without a query leaves the options at their defaults.
        if (last.hasQuery())
            options.fromQuery(last.query(QUrl::FullyEncoded));
        CsvImportDialog dialog(name, options, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The options travel in the URL's query, so a reload or the next start reads the file the
        // same way without asking.
        url = CsvImportDialog::urlFor(name, dialog.options());
    }
    if (url.isValid())
        startLoad(url);
}

void Win::selectByRank()
{
    // Qualified to reach the free function; the bare name would find this member, which takes no
    // argument.
    ui::selectByRank(mShared);
}

void Win::noteSelection()
{
    // An undo or redo sets the selection too, and its signal comes back here. Recording it would
    // add the restored selection as a new step.
    if (mRestoring)
        return;
    // Changes during a drag pass the press count and all others pass 0, which lets the history
    // tell the steps of a drag from separate choices.
    mHistory.record(mShared.selection(), mLeafView->isDragging() ? mLeafView->pressCount() : 0);
    updateHistoryActions();
}

void Win::stepHistory(bool back)
{
    if (back ? !mHistory.canUndo() : !mHistory.canRedo())
        return;
    const Selection selection = back ? mHistory.undo() : mHistory.redo();
    // The flag works because the signal is delivered directly: noteSelection runs inside
    // setSelection, before the flag drops. A queued connection would record the restored
    // selection.
    mRestoring = true;
    mShared.setSelection(selection);
    mRestoring = false;
    // noteSelection returned early during the restore, so the two actions are brought up to date
    // here.
    updateHistoryActions();
}

void Win::updateHistoryActions()
{
    if (mUndoSelection)
        mUndoSelection->setEnabled(mHistory.canUndo());
    if (mRedoSelection)
        mRedoSelection->setEnabled(mHistory.canRedo());
}

bool Win::exportPicture(const QString& path, PictureFormat format, bool fitted)
{
    // The leaf view's parent is the splitter, so the picture holds the left panel as well as the
    // map.
    QWidget* views = mLeafView->parentWidget();
    // Kept so that a fitted export can put the user's zoom back, which happens whether or not the
    // writing succeeded.
    const ViewZoom zoom = mLeafView->zoom();
    if (fitted)
        mLeafView->zoomToFit();
    mLeafView->paintInFull();
    QString error;
    const bool written = writePicture(*views, format, path, &error);
    if (fitted)
        mLeafView->setZoom(zoom);
    if (!written)
        setNotice(tr("Cannot write %1: %2").arg(QFileInfo(path).fileName(), error));
    return written;
}

void Win::exportPictureDialog()
{
    const QString pngShown = tr("PNG picture, as shown (*.png)");
    const QString pngFitted = tr("PNG picture, the whole log (*.png)");
    const QString svgShown = tr("SVG picture, as shown (*.svg)");
    const QString svgFitted = tr("SVG picture, the whole log (*.svg)");
    // The dialog writes the chosen filter back into this string. The comparisons below rely on it
    // being one of the four texts offered, so those must stay distinct.
    QString filter = pngShown;
    QString name = QFileDialog::getSaveFileName(this, tr("Export Picture"), QString(),
        QStringList{pngShown, pngFitted, svgShown, svgFitted}.join(QStringLiteral(";;")), &filter);
    if (name.isEmpty())
        return;
    const bool svg = filter == svgShown || filter == svgFitted;
    const QString suffix = svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    // With an SVG filter, "map" becomes "map.svg", while "map.png" keeps the suffix the user
    // typed.
    if (QFileInfo(name).suffix().isEmpty())
        name += suffix;
    exportPicture(name, pictureFormatFor(name, svg ? PictureFormat::Svg : PictureFormat::Png),
        filter == pngFitted || filter == svgFitted);
}

// Takes the member pointer by reference: the first call creates the window and stores it there,
// and later calls raise the same one. Here 0 is the legend, 1 the keys and any other number the
// about text.
void Win::showHelpWindow(QWidget*& window, int which)
{
    if (!window) {
        if (which == 0)
            window = new LegendWindow(&mLook, this);
        else if (which == 1)
            window = makeTextWindow(tr("Keys"), keysHelpText(), this);
        else
            window = makeTextWindow(tr("About Varnelle"), aboutText(), this);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// error must not be null: both failing paths write to it unchecked. It is left untouched on
// success.
bool Win::writeRoutinesCsv(const QString& path, QString* error) const
{
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failure
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    discovery::writeRoutineCsv(
        mRoutines, mNest, -1, [&](const QByteArray& bytes) { return file.write(bytes) == bytes.size(); });
    // A write error makes commit fail as well, so failures inside the writer are caught here.
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void Win::exportRoutines()
{
    const QString name = QFileDialog::getSaveFileName(
        this, tr("Export Routines"), QStringLiteral("routines.csv"), tr("CSV Files (*.csv)"));
    if (name.isEmpty())
        return;
    QString error;
    if (!writeRoutinesCsv(name, &error))
        setNotice(tr("Cannot write %1: %2").arg(QFileInfo(name).fileName(), error));
}

void Win::createMenus()
{
    createFileMenu();
    createSelectMenu();
    createViewMenu();
    createHelpMenu();
}

void Win::createFileMenu()
{
    QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
    QAction* open = new QAction(tr("&Open"), this);
    open->setShortcuts(QKeySequence::Open);
    open->setStatusTip(tr("Open a new log file"));
    connect(open, &QAction::triggered, this, &Win::requestOpenDialog);
    fileMenu->addAction(open);

    mReloadAction = new QAction(tr("&Reload"), this);
    mReloadAction->setShortcut(QKeySequence(Qt::Key_F5));
    mReloadAction->setStatusTip(tr("Load the log on show again"));
    mReloadAction->setEnabled(false);
    connect(mReloadAction, &QAction::triggered, this, &Win::reload);
    fileMenu->addAction(mReloadAction);

    // An empty map is no picture to save.
    mExportAction = new QAction(tr("Export &Picture..."), this);
    mExportAction->setStatusTip(tr("Save the picture on show as PNG or SVG"));
    mExportAction->setEnabled(false);
    connect(mExportAction, &QAction::triggered, this, &Win::exportPictureDialog);
    fileMenu->addAction(mExportAction);

    mExportRoutinesAction = new QAction(tr("Export Routines..."), this);
    mExportRoutinesAction->setStatusTip(tr("Write the routines of the log on show as CSV"));
    // Enabled once a log is on show and its search is over; both routinesStateChanged and showFile
    // apply that rule.
    mExportRoutinesAction->setEnabled(false);
    connect(mExportRoutinesAction, &QAction::triggered, this, &Win::exportRoutines);
    fileMenu->addAction(mExportRoutinesAction);

    fileMenu->addSeparator();
    QAction* quit = new QAction(tr("&Quit"), this);
    quit->setShortcuts(QKeySequence::Quit);
    quit->setStatusTip(tr("Close the window"));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    fileMenu->addAction(quit);
}

void Win::createSelectMenu()
{
    QMenu* selectMenu = menuBar()->addMenu(tr("&Select"));
    mByRankAction = new QAction(tr("By &Rank"), this);
    mByRankAction->setStatusTip(tr("Select all based on highest rank"));
    mByRankAction->setEnabled(false);
    connect(mByRankAction, &QAction::triggered, this, &Win::selectByRank);
    selectMenu->addAction(mByRankAction);

    // Its own mnemonic: Alt+S, R picks By Rank.
    mRoutinesAction = new QAction(tr("R&outines..."), this);
    mRoutinesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    mRoutinesAction->setStatusTip(tr("List the routines of the log, by their share of the work"));
    mRoutinesAction->setEnabled(false);
    connect(mRoutinesAction, &QAction::triggered, this, [this] {
        // Made on first use and then kept. It holds pointers to mNest, mShared and mRoutines,
        // which are members here and change in place, so it needs telling of changes but no new
        // pointers.
        if (!mRoutinesWindow) {
            mRoutinesWindow = new RoutinesWindow(&mNest, &mShared, this);
            mRoutinesWindow->setDiscovery(&mRoutines);
            mRoutinesWindow->setFinding(mFindingRoutines);
        }
        mRoutinesWindow->show();
        mRoutinesWindow->raise();
        mRoutinesWindow->activateWindow();
    });
    selectMenu->addAction(mRoutinesAction);

    selectMenu->addSeparator();
    mUndoSelection = new QAction(tr("&Undo Selection"), this);
    mUndoSelection->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(mUndoSelection, &QAction::triggered, this, [this] { stepHistory(true); });
    selectMenu->addAction(mUndoSelection);
    mRedoSelection = new QAction(tr("Re&do Selection"), this);
    mRedoSelection->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(mRedoSelection, &QAction::triggered, this, [this] { stepHistory(false); });
    selectMenu->addAction(mRedoSelection);
    // The constructor records the first selection only after the menus are built, so the history
    // is still without entries here.
    updateHistoryActions();
}

void Win::createViewMenu()
{
    QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
    QAction* find = new QAction(tr("&Find..."), this);
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(find, &QAction::triggered, this, [this] { mLeafView->openFind(); });
    viewMenu->addAction(find);
    viewMenu->addSeparator();
    QAction* zoomIn = new QAction(tr("Zoom &In"), this);
    // Where plus is the shifted equals key, the second shortcut zooms in without Shift.
    zoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(zoomIn, &QAction::triggered, this, [this] { mLeafView->zoomBy(ZoomStep); });
    viewMenu->addAction(zoomIn);
    QAction* zoomOut = new QAction(tr("Zoom &Out"), this);
    zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    // The reciprocal of the zoom-in factor, so that a step out matches a step in.
    connect(zoomOut, &QAction::triggered, this, [this] { mLeafView->zoomBy(1 / ZoomStep); });
    viewMenu->addAction(zoomOut);
    QAction* fit = new QAction(tr("&Whole Log"), this);
    fit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(fit, &QAction::triggered, this, [this] { mLeafView->zoomToFit(); });
    viewMenu->addAction(fit);
}

void Win::createHelpMenu()
{
    QMenu* helpMenu = menuBar()->addMenu(tr("&Help"));
    QAction* legend = new QAction(tr("How to Read the &Map"), this);
    // The number must fit the pointer passed with it, as showHelpWindow picks what to create from
    // the number alone.
    connect(legend, &QAction::triggered, this, [this] { showHelpWindow(mLegendWindow, 0); });
    helpMenu->addAction(legend);
    QAction* keys = new QAction(tr("&Keys"), this);
    connect(keys, &QAction::triggered, this, [this] { showHelpWindow(mKeysWindow, 1); });
    helpMenu->addAction(keys);
    QAction* about = new QAction(tr("&About Varnelle"), this);
    connect(about, &QAction::triggered, this, [this] { showHelpWindow(mAboutWindow, 2); });
    helpMenu->addAction(about);
}

} // namespace ui
