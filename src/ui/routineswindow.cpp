/*
 * Shows the discovered routines in a filtered, sortable table beside the variants and occurrences
 * of the chosen one. Rows go from mModel through mProxy to mTable; a choice there fills the
 * details and writes the selection and path to mShared, whose signal comes back through
 * selectionChanged. New data marks the window stale, and rebuild runs at once if it is visible,
 * else on the next show. mFollowing mutes the table's handler while code moves the selection, and
 * mChoosing keeps the window from taking its own change for another view's.
 */
#include "ui/routineswindow.h"

#include "discovery/routine.h"
#include "model/foundroutinesmodel.h"
#include "model/routinesproxy.h"
#include "model/selection.h"
#include "model/shared.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

RoutinesWindow::RoutinesWindow(const domain::Nest* nest, Shared* shared, QWidget* parent)
    : QWidget(parent, Qt::Dialog)
    , mNest(nest)
    , mShared(shared)
    , mModel(new FoundRoutinesModel(this))
    , mProxy(new RoutinesProxy(this))
    , mFilter(new QLineEdit(nullptr))
    , mSeenAtLeast(new QSpinBox(nullptr))
    , mTable(new QTableView(nullptr))
    , mDetails(new QTreeWidget(nullptr))
    , mStatus(new QLabel(nullptr))
{
    setWindowTitle(tr("Routines"));
    mProxy->setSourceModel(mModel);
    mProxy->setSeenAtLeast(mShared->seenAtLeast());
    setUpTable();
    setUpDetails();
    mStatus->setObjectName(QStringLiteral("status"));
    mStatus->setText(tr("Finding routines\u2026"));
    mStatus->hide();

    // The splitter and the layouts adopt the widgets made without a parent, so these are destroyed
    // with the window.
    QSplitter* tables = new QSplitter(Qt::Horizontal, nullptr);
    tables->addWidget(mTable);
    tables->addWidget(mDetails);
    tables->setStretchFactor(0, 3);
    tables->setStretchFactor(1, 2);
    // Just the ratio counts, since the splitter shares out the width it really has in proportion.
    tables->setSizes({3 * 1000, 2 * 1000});
    QBoxLayout* column = new QBoxLayout(QBoxLayout::TopToBottom, nullptr);
    column->addLayout(makeControls());
    column->addWidget(mStatus);
    column->addWidget(tables, 1);
    setLayout(column);
    // Connected last: the selection model exists once setUpTable has set the model, and the
    // starting values above are not written back to mShared.
    connectParts();
}

QBoxLayout* RoutinesWindow::makeControls()
{
    mFilter->setPlaceholderText(tr("Keys containing..."));
    mFilter->setClearButtonEnabled(true);
    QLabel* filterLabel = new QLabel(tr("&Filter:"), nullptr);
    filterLabel->setBuddy(mFilter);
    // The range comes before the value, because a spin box clips values to its range and starts
    // with a maximum of 99.
    mSeenAtLeast->setRange(1, std::numeric_limits<int>::max());
    mSeenAtLeast->setValue(mShared->seenAtLeast());
    QLabel* seenLabel = new QLabel(tr("&Seen at least"), nullptr);
    seenLabel->setBuddy(mSeenAtLeast);

    QBoxLayout* controls = new QBoxLayout(QBoxLayout::LeftToRight, nullptr);
    controls->addWidget(filterLabel);
    controls->addWidget(mFilter, 1);
    controls->addSpacing(12);
    controls->addWidget(seenLabel);
    controls->addWidget(mSeenAtLeast);
    return controls;
}

void RoutinesWindow::setUpTable()
{
    mTable->setModel(mProxy);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTable->setWordWrap(false);
    mTable->setAlternatingRowColors(true);
    // Rows of one height and no row header: millions of rows are laid out
    // by arithmetic, not one by one.
    mTable->verticalHeader()->hide();
    mTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = mTable->horizontalHeader();
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    // Numbers narrow, so that the keys show.
    const int digits = fontMetrics().horizontalAdvance(QStringLiteral("000000"));
    for (int column = 0; column < FoundRoutinesModel::KeysColumn; ++column)
        header->resizeSection(column, std::max(digits, header->sectionSizeHint(column) + 12));
    // setSortingEnabled sorts at once by the header's indicator, so the indicator has to be set
    // first.
    header->setSortIndicator(FoundRoutinesModel::CoveredColumn, Qt::DescendingOrder);
    mTable->setSortingEnabled(true);
}

void RoutinesWindow::setUpDetails()
{
    mDetails->setColumnCount(3);
    mDetails->setHeaderLabels({tr("Recording or keys"), tr("Time"), tr("Duration ms")});
    mDetails->setRootIsDecorated(true);
    // Lets the tree take one row's height for all instead of measuring thousands of items.
    mDetails->setUniformRowHeights(true);
    mDetails->header()->resizeSection(
        0, fontMetrics().horizontalAdvance(QStringLiteral("recording 0, events 00 to 00")) + 40);
}

void RoutinesWindow::connectParts()
{
    connect(mFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        mProxy->setKeyFilter(text);
        // The rows that pass are read from the top.
        mTable->scrollToTop();
    });
    // The threshold comes back from mShared through selectionChanged, where setting the value the
    // box already has emits nothing, which ends the loop.
    connect(mSeenAtLeast, &QSpinBox::valueChanged, this, [this](int times) {
        mProxy->setSeenAtLeast(times);
        mShared->setSeenAtLeast(times);
    });
    // Only a row chosen counts: the current row alone also moves when the
    // window is activated and the table takes the focus.
    connect(mTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // A cleared selection arrives here with no rows and is ignored.
        const QModelIndexList rows = mTable->selectionModel()->selectedRows();
        if (!mFollowing && rows.size() == 1)
            routineChosen(mProxy->sourceRowAt(rows.first().row()));
    });
    // The filter and the sorts show their rows anew, a slice at a time.
    connect(mProxy, &QAbstractItemModel::modelReset, this, &RoutinesWindow::followChosen);
    connect(mProxy, &QAbstractItemModel::rowsInserted, this, &RoutinesWindow::followChosen);
    // A plain QWidget with the dialog flag does not close on Escape by itself, as a QDialog does.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    connect(mShared, &Shared::onSelectionChanged, this, &RoutinesWindow::selectionChanged);
}

RoutinesWindow::~RoutinesWindow()
{
    // Children go in the order they were made, the models first; the table
    // and the proxy must not outlive what they read.
    delete mTable;
    // A deleted QObject leaves its parent's list of children, so neither of the two is deleted
    // again with the rest.
    delete mProxy;
}

QSize RoutinesWindow::sizeHint() const
{
    return QSize(760, 420);
}

// Takes no pointer: the nest given to the constructor is read again at the next rebuild.
void RoutinesWindow::nestChanged()
{
    mStale = true;
    if (isVisible())
        rebuild();
}

void RoutinesWindow::setDiscovery(const discovery::Discovery* found)
{
    // Kept by pointer and not owned, so the result must stay alive while the window uses it.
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
    // While a search runs, rebuild hands the model no discovery, so the change of this flag alone
    // calls for a rebuild.
    mStale = true;
    if (isVisible())
        rebuild();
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
    // A reset renumbers the source rows, so the old choice is dropped first; otherwise
    // followChosen, which runs on the proxy's reset, could select an unrelated routine.
    mChosen = -1;
    mFollowing = true;
    mModel->reset(mFinding ? nullptr : mDiscovery, mNest);
    mDetails->clear();
    mFollowing = false;
}

void RoutinesWindow::selectionChanged(quint64 mask)
{
    // A changed value also reaches the proxy, through the spin box's own handler.
    if (mask & Shared::SeenAtLeastChanged)
        mSeenAtLeast->setValue(mShared->seenAtLeast());
    // Another view chose: the routine is drawn no more.
    if (!mChoosing && (mask & Shared::RoutinePathChanged) && mShared->routinePath().empty() && mChosen >= 0) {
        // Forgotten before the table is cleared, so that followChosen has nothing to bring back.
        mChosen = -1;
        mFollowing = true;
        mTable->selectionModel()->clear();
        mFollowing = false;
        mDetails->clear();
    }
}

void RoutinesWindow::followChosen()
{
    const int row = mProxy->rowOfSource(mChosen);
    // Negative when nothing is chosen or the chosen row is not shown. mChosen is kept, so the row
    // is selected again once it returns.
    if (row < 0)
        return;
    QItemSelectionModel* selection = mTable->selectionModel();
    // Leaves the current index and the scroll position alone when rows arrive and the choice is
    // already in place.
    if (selection->isRowSelected(row))
        return;
    mFollowing = true;
    const QModelIndex index = mProxy->index(row, 0);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    mFollowing = false;
}

void RoutinesWindow::routineChosen(int sourceRow)
{
    const discovery::Routine* routine = mModel->routineAt(sourceRow);
    // The rows of a stale table come from earlier data, and an empty routine has no first key to
    // focus.
    if (mStale || !routine || routine->mKeys.empty())
        return;
    showDetails(sourceRow);
    Selection selection;
    selection.mFocus = routine->mKeys.front();
    // A routine can hold the same key more than once: of 4, 7, 7 the second 7 is not added again.
    for (const int key : routine->mKeys) {
        if (!selection.contains(key))
            selection.mIndices.add(key);
    }
    // The selection clears the path; the path comes after it.
    mChoosing = true;
    // After this call the path is empty while mChosen may still name the previous row. Without
    // mChoosing, selectionChanged would take that for another view's choice and clear the table.
    mShared->setSelection(selection);
    mShared->setRoutinePath(routine->mKeys);
    mChoosing = false;
    mChosen = sourceRow;
}

void RoutinesWindow::showDetails(int sourceRow)
{
    const discovery::Routine* routine = mModel->routineAt(sourceRow);
    mDetails->clear();
    // The tree is already cleared, so an unknown row leaves it empty.
    if (!routine)
        return;
    // Made apart and handed over in one go each: a routine of a large log
    // has thousands of variants and occurrences, and the tree told of each
    // one alone takes its time.
    QList<QTreeWidgetItem*> variantItems;
    variantItems.reserve(static_cast<qsizetype>(routine->mVariants.size()));
    for (const discovery::Variant& variant : routine->mVariants)
        variantItems.append(
            new QTreeWidgetItem({mModel->keysOf(variant.mKeys), tr("seen %1").arg(variant.mSeen)}));
    // A time or duration that is infinite or not a number shows as a blank cell; 12.6 shows as 13.
    const auto number
        = [](double value) { return std::isfinite(value) ? QString::number(qRound64(value)) : QString(); };
    QList<QTreeWidgetItem*> occurrenceItems;
    occurrenceItems.reserve(static_cast<qsizetype>(routine->mOccurrences.size()));
    for (const discovery::Occurrence& occurrence : routine->mOccurrences) {
        occurrenceItems.append(new QTreeWidgetItem({tr("recording %1, events %2 to %3")
                                                        .arg(occurrence.mRecording)
                                                        .arg(occurrence.mFirst)
                                                        .arg(occurrence.mLast),
            number(occurrence.mTime), number(occurrence.mDurationMs)}));
    }
    QTreeWidgetItem* variants = new QTreeWidgetItem({tr("Variants (%1)").arg(routine->mVariants.size())});
    variants->addChildren(variantItems);
    QTreeWidgetItem* occurrences
        = new QTreeWidgetItem({tr("Occurrences (%1)").arg(routine->mOccurrences.size())});
    occurrences->addChildren(occurrenceItems);
    // The tree owns the items from here on, and the next clear deletes them.
    mDetails->addTopLevelItems({variants, occurrences});
    // Expanding works on items that are already in a tree, so it follows the insertion.
    variants->setExpanded(true);
    occurrences->setExpanded(true);
}

} // namespace ui
