#include "ui/win.h"

#include "model/rankselection.h"
#include "ui/leafview.h"
#include "ui/routineswindow.h"
#include "ui/viewassembly.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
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
    mNotice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    mNotice->hide();
    if (auto* column = qobject_cast<QBoxLayout*>(mViews.mPanel->layout()))
        column->addWidget(mNotice, 0);

    grid->addWidget(splitter, 0, 0);
    central->setLayout(grid);

    setWindowTitle(tr("Varnelle"));
    createMenus();
    // On the central widget, not the window: the menus and the dialogs are
    // the window's children too, and keep the platform's look.
    central->setStyleSheet(WindowStyleSheet);

    // Emitted on the worker, so the slot runs queued on this thread.
    connect(&mLoadThread, &LoadThread::loadFinished, this, &Win::loadFinished);
    mPoll.setInterval(PollMs);
    connect(&mPoll, &QTimer::timeout, this, &Win::takeIn);

    // Cleared at once: a file whose load never finishes is not tried again
    // at the next start.
    QSettings settings;
    const QUrl url = settings.value(LastFileKey, QUrl()).toUrl();
    settings.setValue(LastFileKey, QUrl());
    if (!url.isEmpty())
        startLoad(url);
}

Win::~Win() = default;

QString Win::stoppedNotice(const QString& name, qint64 line, qint64 column)
{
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
    return tr("Reading %1: %2%").arg(name, QString::number(percent));
}

QString Win::loadedNotice(const QString& name, const domain::LoadReport& report)
{
    // One line for each thing to say, worst first.
    QStringList lines;
    if (report.mStoppedEarly) {
        QString line = stoppedNotice(name, report.mStopLine, report.mStopColumn);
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
    return lines.join(QLatin1Char('\n'));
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
    takeIn();
}

void Win::startLoad(const QUrl& url)
{
    if (!mLoadThread.request(url))
        return;
    setNotice(QString());
    mLoadingName = nameOf(url);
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
    if (!mShown.isEmpty())
        startLoad(mShown);
}

void Win::takeIn()
{
    QUrl url;
    domain::LoadReport report;
    switch (mLoadThread.takeResult(mNest, url, report)) {
    case LoadThread::Take::Taken: {
        rebuildLeaves(mNest, mShared, mViews);
        mShared.setSearchedEvents(report.mSearchedEvents);
        if (mRoutinesWindow)
            mRoutinesWindow->nestChanged();
        update();
        mShown = url;
        setNotice(noticeFor(url, report));
        QSettings settings;
        settings.setValue(LastFileKey, url);
        break;
    }
    case LoadThread::Take::Failed:
        // The nest came back empty rather than half copied; the leaves
        // must not keep pointing at what it held.
        rebuildLeaves(mNest, mShared, mViews);
        mShared.setSearchedEvents(0);
        if (mRoutinesWindow)
            mRoutinesWindow->nestChanged();
        update();
        mShown = QUrl();
        setNotice(noMemoryNotice(nameOf(url)));
        break;
    case LoadThread::Take::Nothing:
        break;
    }
    if (mLoadThread.takeFailure(url, report))
        setNotice(noticeFor(url, report));

    if (!mLoading)
        return;
    if (!mLoadThread.isBusy()) {
        endLoading();
        return;
    }
    qint64 read = 0;
    qint64 size = 0;
    if (mLoadClock.elapsed() >= QuietMs && (mNotice->isHidden() || mShowingProgress)
        && mLoadThread.progress(read, size)) {
        const int percent = size > 0 ? int(qBound<qint64>(qint64(0), read * 100 / size, qint64(100))) : 0;
        setNotice(progressNotice(mLoadingName, percent));
        mShowingProgress = true;
    }
}

void Win::endLoading()
{
    mLoading = false;
    mPoll.stop();
    unsetCursor();
    if (mShowingProgress)
        setNotice(QString());
}

void Win::setNotice(const QString& text)
{
    mShowingProgress = false;
    mNotice->setText(text);
    mNotice->setVisible(!text.isEmpty());
}

void Win::requestOpenDialog()
{
    const QString name
        = QFileDialog::getOpenFileName(this, tr("Open Log"), QString(), tr("Log Files (*.txt *.json *.log)"));
    if (name.isEmpty())
        return;
    const QUrl url = QUrl::fromLocalFile(name);
    if (url.isValid())
        startLoad(url);
}

void Win::selectByRank()
{
    ui::selectByRank(mShared);
}

void Win::createMenus()
{
    QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
    QAction* open = new QAction(tr("&Open"), this);
    open->setShortcuts(QKeySequence::Open);
    open->setStatusTip(tr("Open a new log file"));
    connect(open, &QAction::triggered, this, &Win::requestOpenDialog);
    fileMenu->addAction(open);

    QAction* reloadAction = new QAction(tr("&Reload"), this);
    reloadAction->setShortcut(QKeySequence(Qt::Key_F5));
    reloadAction->setStatusTip(tr("Load the log on show again"));
    connect(reloadAction, &QAction::triggered, this, &Win::reload);
    fileMenu->addAction(reloadAction);

    fileMenu->addSeparator();
    QAction* quit = new QAction(tr("&Quit"), this);
    quit->setShortcuts(QKeySequence::Quit);
    quit->setStatusTip(tr("Close the window"));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    fileMenu->addAction(quit);

    QMenu* selectMenu = menuBar()->addMenu(tr("&Select"));
    QAction* byRank = new QAction(tr("By &Rank"), this);
    byRank->setStatusTip(tr("Select all based on highest rank"));
    connect(byRank, &QAction::triggered, this, &Win::selectByRank);
    selectMenu->addAction(byRank);

    QAction* routines = new QAction(tr("&Routines..."), this);
    routines->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    routines->setStatusTip(tr("List the routines of the log, by their share of the work"));
    connect(routines, &QAction::triggered, this, [this] {
        if (!mRoutinesWindow)
            mRoutinesWindow = new RoutinesWindow(&mNest, &mShared, this);
        mRoutinesWindow->show();
        mRoutinesWindow->raise();
        mRoutinesWindow->activateWindow();
    });
    selectMenu->addAction(routines);
}

} // namespace ui
