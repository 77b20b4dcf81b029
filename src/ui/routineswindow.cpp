#include "ui/routineswindow.h"

#include "discovery/routine.h"
#include "model/foundroutinesmodel.h"
#include "model/routinesmodel.h"
#include "model/routinesproxy.h"
#include "model/selection.h"
#include "model/shared.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>

#include <cmath>
#include <limits>

namespace ui {

RoutinesWindow::RoutinesWindow(const domain::Nest* nest, Shared* shared, QWidget* parent)
    : QWidget(parent, Qt::Dialog)
    , mNest(nest)
    , mShared(shared)
    , mModel(new RoutinesModel(this))
    , mProxy(new RoutinesProxy(this))
    , mFilter(new QLineEdit(nullptr))
    , mSeenAtLeast(new QSpinBox(nullptr))
    , mTable(new QTableView(nullptr))
    , mFoundModel(new FoundRoutinesModel(this))
    , mFoundProxy(new QSortFilterProxyModel(this))
    , mFound(new QTableView(nullptr))
    , mDetails(new QTreeWidget(nullptr))
    , mStatus(new QLabel(nullptr))
{
    setWindowTitle(tr("Routines"));
    mProxy->setSourceModel(mModel);

    mFilter->setPlaceholderText(tr("Keys containing..."));
    mFilter->setClearButtonEnabled(true);
    QLabel* filterLabel = new QLabel(tr("&Filter:"), nullptr);
    filterLabel->setBuddy(mFilter);
    mSeenAtLeast->setRange(1, std::numeric_limits<int>::max());
    mSeenAtLeast->setValue(mShared->seenAtLeast());
    QLabel* seenLabel = new QLabel(tr("&Seen at least"), nullptr);
    seenLabel->setBuddy(mSeenAtLeast);
    mProxy->setSeenAtLeast(mSeenAtLeast->value());

    QBoxLayout* controls = new QBoxLayout(QBoxLayout::LeftToRight, nullptr);
    controls->addWidget(filterLabel);
    controls->addWidget(mFilter, 1);
    controls->addSpacing(12);
    controls->addWidget(seenLabel);
    controls->addWidget(mSeenAtLeast);

    mTable->setModel(mProxy);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTable->setWordWrap(false);
    mTable->setAlternatingRowColors(true);
    // Rows of one height and no row header: half a million rows are laid
    // out by arithmetic, not one by one.
    mTable->verticalHeader()->hide();
    mTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = mTable->horizontalHeader();
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    header->resizeSection(RoutinesModel::SeenColumn, 60);
    header->resizeSection(RoutinesModel::StepsColumn, 50);
    header->resizeSection(RoutinesModel::CoverageColumn, 80);
    header->resizeSection(RoutinesModel::FirstKeyColumn, 120);
    header->setSortIndicator(RoutinesModel::CoverageColumn, Qt::DescendingOrder);
    mTable->setSortingEnabled(true);

    // The routines found, the chosen one's variants and occurrences, and
    // below them the cycle patterns.
    mFoundProxy->setSourceModel(mFoundModel);
    mFoundProxy->setSortRole(FoundRoutinesModel::SortRole);
    mFoundProxy->setFilterKeyColumn(FoundRoutinesModel::KeysColumn);
    mFoundProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    mFound->setModel(mFoundProxy);
    mFound->setSelectionBehavior(QAbstractItemView::SelectRows);
    mFound->setSelectionMode(QAbstractItemView::SingleSelection);
    mFound->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mFound->setWordWrap(false);
    mFound->verticalHeader()->hide();
    mFound->horizontalHeader()->setStretchLastSection(true);
    mFound->setSortingEnabled(true);
    mFound->sortByColumn(FoundRoutinesModel::CoveredColumn, Qt::DescendingOrder);
    mDetails->setColumnCount(3);
    mDetails->setHeaderLabels({tr("Recording or keys"), tr("Time"), tr("Duration ms")});
    mDetails->setRootIsDecorated(true);
    QSplitter* found = new QSplitter(Qt::Horizontal, nullptr);
    found->addWidget(mFound);
    found->addWidget(mDetails);
    QSplitter* tables = new QSplitter(Qt::Vertical, nullptr);
    tables->addWidget(found);
    tables->addWidget(mTable);

    QBoxLayout* column = new QBoxLayout(QBoxLayout::TopToBottom, nullptr);
    column->addLayout(controls);
    mStatus->setObjectName(QStringLiteral("status"));
    mStatus->setText(tr("Finding routines\u2026"));
    mStatus->hide();
    column->addWidget(mStatus);
    column->addWidget(tables, 1);
    setLayout(column);

    connect(mFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        mProxy->setKeyFilter(text);
        mFoundProxy->setFilterFixedString(text);
        showShared();
        // The rows that pass are read from the top.
        mTable->scrollToTop();
        mFound->scrollToTop();
    });
    connect(mFound->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = mFound->selectionModel()->selectedRows();
        if (rows.size() == 1)
            foundChosen(rows.first().row());
    });
    connect(mSeenAtLeast, &QSpinBox::valueChanged, this, [this](int times) {
        mProxy->setSeenAtLeast(times);
        mShared->setSeenAtLeast(times);
        showShared();
    });
    // Only a row chosen counts: the current row alone also moves when the
    // window is activated and the table takes the focus.
    connect(mTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = mTable->selectionModel()->selectedRows();
        if (rows.size() == 1)
            rowChosen(rows.first());
    });
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    // A sort keeps the chosen row, but it may have moved out of sight.
    connect(mProxy, &QAbstractItemModel::layoutChanged, this, [this] {
        if (mTable->currentIndex().isValid())
            mTable->scrollTo(mTable->currentIndex());
    });
    connect(mShared, &Shared::onSelectionChanged, this, &RoutinesWindow::selectionChanged);
}

RoutinesWindow::~RoutinesWindow()
{
    // Children go in the order they were made, the models first; the table
    // and the proxy must not outlive what they read.
    delete mTable;
    delete mProxy;
    delete mFound;
    delete mFoundProxy;
}

QSize RoutinesWindow::sizeHint() const
{
    return QSize(640, 420);
}

void RoutinesWindow::nestChanged()
{
    mStale = true;
    if (isVisible())
        rebuild();
}

void RoutinesWindow::setDiscovery(const discovery::Discovery* found)
{
    mDiscovery = found;
    mStale = true;
    if (isVisible())
        rebuild();
}

void RoutinesWindow::setFinding(bool finding)
{
    if (finding == mFinding)
        return;
    mFinding = finding;
    mStatus->setVisible(finding);
    mStale = true;
    if (isVisible())
        rebuild();
}

void RoutinesWindow::foundChosen(int row)
{
    const discovery::Routine* routine
        = mFoundModel->routineAt(mFoundProxy->mapToSource(mFoundProxy->index(row, 0)).row());
    mDetails->clear();
    if (!routine || routine->mKeys.empty())
        return;
    QTreeWidgetItem* variants
        = new QTreeWidgetItem(mDetails, {tr("Variants (%1)").arg(routine->mVariants.size())});
    for (const discovery::Variant& variant : routine->mVariants)
        new QTreeWidgetItem(variants, {mFoundModel->keysOf(variant.mKeys), tr("seen %1").arg(variant.mSeen)});
    QTreeWidgetItem* occurrences
        = new QTreeWidgetItem(mDetails, {tr("Occurrences (%1)").arg(routine->mOccurrences.size())});
    for (const discovery::Occurrence& occurrence : routine->mOccurrences) {
        const auto number = [](double value) {
            return std::isfinite(value) ? QString::number(qRound64(value)) : QString();
        };
        new QTreeWidgetItem(occurrences,
            {tr("recording %1, events %2 to %3")
                    .arg(occurrence.mRecording)
                    .arg(occurrence.mFirst)
                    .arg(occurrence.mLast),
                number(occurrence.mTime), number(occurrence.mDurationMs)});
    }
    variants->setExpanded(true);
    occurrences->setExpanded(true);
    if (mStale)
        return;
    Selection selection;
    selection.mFocus = routine->mKeys.front();
    for (const int key : routine->mKeys) {
        if (!selection.contains(key))
            selection.mIndices.add(key);
    }
    mShared->setSelection(selection);
    mShared->setRoutinePath(routine->mKeys);
}

void RoutinesWindow::showEvent(QShowEvent* event)
{
    if (mStale)
        rebuild();
    QWidget::showEvent(event);
}

void RoutinesWindow::rebuild()
{
    mStale = false;
    mFollowing = true;
    mModel->reset(mNest, mShared->searchedEvents());
    mFoundModel->reset(mFinding ? nullptr : mDiscovery, mNest);
    mDetails->clear();
    mFollowing = false;
    showShared();
}

void RoutinesWindow::selectionChanged(quint64 mask)
{
    if (mask & Shared::SeenAtLeastChanged)
        mSeenAtLeast->setValue(mShared->seenAtLeast());
    if (mask & (Shared::SelectionChanged | Shared::PatternChanged))
        showShared();
}

void RoutinesWindow::rowChosen(const QModelIndex& current)
{
    if (mFollowing || !current.isValid() || mStale)
        return;
    const domain::Routine routine = mModel->routineAt(mProxy->sourceRowAt(current.row()));
    if (routine.mBranch < 0)
        return;
    // Already on show, perhaps with more keys selected: nothing to change.
    if (mShared->selection().mFocus == routine.mBranch && mShared->patternIndex() == routine.mPattern)
        return;
    Selection selection;
    selection.mFocus = routine.mBranch;
    selection.mIndices.add(routine.mBranch);
    mShared->setSelection(selection);
    mShared->setPatternIndex(routine.mPattern);
}

void RoutinesWindow::showShared()
{
    if (mStale)
        return;
    const int sourceRow = mModel->rowOf(mShared->selection().mFocus, mShared->patternIndex());
    const int row = mProxy->rowOfSource(sourceRow);
    QItemSelectionModel* selection = mTable->selectionModel();
    mFollowing = true;
    if (row < 0) {
        selection->clear();
    } else if (mTable->currentIndex().row() != row || !selection->isRowSelected(row)) {
        const QModelIndex index = mProxy->index(row, 0);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        mTable->scrollTo(index);
    }
    mFollowing = false;
}

} // namespace ui
