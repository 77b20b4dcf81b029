#include "ui/win.h"

#include "ui/leafview.h"
#include "ui/rankselection.h"
#include "ui/routineswindow.h"
#include "ui/viewassembly.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QVariant>
#include <QWidget>

namespace ui {

namespace {
const char* const LastFileKey = "last-file";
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
    const AssembledViews views = assembleViews(&mLook, &mShared, splitter);
    mSelectionView = views.mSelectionView;
    mLeafView = views.mLeafView;
    connect(mLeafView, &LeafView::requestLoad, this, &Win::requestLoad);
    grid->addWidget(splitter, 0, 0);
    central->setLayout(grid);

    setWindowTitle(tr("Varnelle"));
    createMenus();
    setStyleSheet(WindowStyleSheet);

    // Emitted on the worker, so the slot runs queued on this thread.
    connect(&mLoadThread, &LoadThread::loadFinished, this, &Win::loadFinished);

    // Cleared at once: a file whose load never finishes is not tried again
    // at the next start.
    QSettings settings;
    const QUrl url = settings.value(LastFileKey, QUrl()).toUrl();
    settings.setValue(LastFileKey, QUrl());
    if (!url.isEmpty())
        mLoadThread.request(url);
}

Win::~Win() = default;

void Win::requestLoad(const QUrl& url)
{
    mLoadThread.request(url);
}

void Win::loadFinished()
{
    QUrl url;
    domain::LoadReport report;
    if (!mLoadThread.takeResult(mNest, url, &report))
        return;
    rebuildLeaves(mNest, mShared, mLeafView);
    mShared.setSearchedEvents(report.mSearchedEvents);
    if (mRoutinesWindow)
        mRoutinesWindow->nestChanged();
    update();
    QSettings settings;
    settings.setValue(LastFileKey, url);
}

void Win::requestOpenDialog()
{
    const QString name
        = QFileDialog::getOpenFileName(this, tr("Open Log"), QString(), tr("Log Files (*.txt *.json *.log)"));
    if (name.isEmpty())
        return;
    const QUrl url = QUrl::fromLocalFile(name);
    if (url.isValid())
        mLoadThread.request(url);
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
