/*
 * Presents the rows of a FoundRoutinesModel sorted and filtered, in two stages. sortRows() puts
 * all source rows into mOrder; filterSlice() then walks mOrder from mScanned on and appends the
 * rows that pass to mShown, with mShownAt as the way back from source row to shown row. A new sort
 * or filter empties the shown rows and walks again, while a reset of the source goes through
 * rebuild(), which also drops the key ranks. The walk goes on from a timer until mScanned reaches
 * the end, and then filterFinished() is emitted.
 */
#include "model/routinesproxy.h"

#include "discovery/routine.h"
#include "model/foundroutinesmodel.h"
#include "model/routinesort.h"

#include <QElapsedTimer>

#include <cstring>
#include <numeric>

namespace ui {

namespace {

// How long one slice of the filter may hold the UI thread, and how many rows
// it passes over between looks at the clock.
constexpr qint64 SliceNs = 8 * 1000 * 1000;
constexpr size_t RowsBetweenLooks = 4096;
constexpr qint8 Untested = -1;

// A median as a key of the same order; -1 for one that is not known.
qint64 orderedMs(const discovery::Routine& routine)
{
    // Below the key of a zero median, which is 0, so untimed routines come first in ascending
    // order and last in descending.
    if (!routine.mTimed)
        return -1;
    qint64 bits = 0;
    // Negative values are raised to zero, as a set sign bit would make the copied integer negative
    // and break the order. The 0.0 stands first so that a negative zero also comes out as plain
    // zero.
    const double ms = std::max(0.0, routine.mMedianMs);
    std::memcpy(&bits, &ms, sizeof bits); // a non-negative double's bits keep its order
    return bits;
}

} // namespace

using routinesort::Keyed;

RoutinesProxy::RoutinesProxy(QObject* parent)
    : QAbstractProxyModel(parent)
    , mSortColumn(FoundRoutinesModel::CoveredColumn)
{
    // With an interval of 0 the timer fires each time the event loop has dealt with what is
    // waiting, so input and painting get their turn between slices.
    mSlices.setInterval(0);
    connect(&mSlices, &QTimer::timeout, this, [this] { filterSlice(false); });
}

RoutinesProxy::~RoutinesProxy() = default;

void RoutinesProxy::setSourceModel(QAbstractItemModel* sourceModel)
{
    beginResetModel();
    // Otherwise resets of the former source would still rebuild this proxy.
    if (mRoutines)
        disconnect(mRoutines, nullptr, this, nullptr);
    // Null for a model of another type, which leaves the proxy with no rows and no columns.
    mRoutines = qobject_cast<FoundRoutinesModel*>(sourceModel);
    QAbstractProxyModel::setSourceModel(mRoutines);
    if (mRoutines) {
        connect(
            mRoutines, &QAbstractItemModel::modelAboutToBeReset, this, &RoutinesProxy::sourceAboutToBeReset);
        connect(mRoutines, &QAbstractItemModel::modelReset, this, &RoutinesProxy::sourceReset);
    }
    rebuild();
    endResetModel();
    // After endResetModel(), since the slice announces inserted rows and that must not happen
    // inside a reset.
    filterSlice(false);
}

void RoutinesProxy::sourceAboutToBeReset()
{
    // Left open until sourceReset() closes it; the two signals of the source must come as a pair.
    beginResetModel();
}

void RoutinesProxy::sourceReset()
{
    rebuild();
    endResetModel();
    filterSlice(false);
}

QModelIndex RoutinesProxy::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex RoutinesProxy::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int RoutinesProxy::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(mShown.size());
}

int RoutinesProxy::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !mRoutines ? 0 : mRoutines->columnCount();
}

QModelIndex RoutinesProxy::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!mRoutines || !proxyIndex.isValid() || proxyIndex.row() >= rowCount())
        return QModelIndex();
    return mRoutines->index(mShown[static_cast<size_t>(proxyIndex.row())], proxyIndex.column());
}

QModelIndex RoutinesProxy::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return QModelIndex();
    // A source row the filter has not reached yet gives an invalid index just like one kept out,
    // so a caller that needs a firm answer calls finishFilter() first.
    const int row = rowOfSource(sourceIndex.row());
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

QVariant RoutinesProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && mRoutines)
        return mRoutines->headerData(section, orientation, role);
    return QAbstractProxyModel::headerData(section, orientation, role);
}

int RoutinesProxy::rowOfSource(int sourceRow) const
{
    if (sourceRow < 0 || sourceRow >= static_cast<int>(mShownAt.size()))
        return -1;
    return mShownAt[static_cast<size_t>(sourceRow)];
}

int RoutinesProxy::sourceRowAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(mShown.size()))
        return -1;
    return mShown[static_cast<size_t>(row)];
}

void RoutinesProxy::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= FoundRoutinesModel::ColumnCount)
        return;
    // Asking again for the present order keeps the rows shown and the progress of the filter.
    if (column == mSortColumn && order == mSortOrder)
        return;
    mSortColumn = column;
    mSortOrder = order;
    // mShown holds source rows and not places in mOrder, so the rows on show still map correctly
    // until restartFilter() resets them.
    sortRows();
    restartFilter();
}

void RoutinesProxy::setKeyFilter(const QString& text)
{
    if (text == mKeyFilter)
        return;
    mKeyFilter = text;
    // The stored verdicts belong to the former text and must go before passes() runs again.
    matchKeys();
    restartFilter();
}

void RoutinesProxy::setSeenAtLeast(qint64 times)
{
    if (times == mSeenAtLeast)
        return;
    mSeenAtLeast = times;
    restartFilter();
}

void RoutinesProxy::finishFilter()
{
    // Runs to the end on the calling thread, and filterFinished() is emitted before this returns.
    if (isFiltering())
        filterSlice(true);
}

void RoutinesProxy::rebuild()
{
    mSlices.stop();
    // rankKeys() tells finished ranks by their count alone, so without this a new source with as
    // many keys as the last would be sorted by the old texts.
    mKeyRank.clear();
    matchKeys();
    sortRows();
    mScanned = 0;
    mShown.clear();
    // Comes after sortRows(), which gives mOrder one entry per source row.
    mShownAt.assign(mOrder.size(), -1);
}

void RoutinesProxy::rankKeys()
{
    const int keys = mRoutines ? mRoutines->keyCount() : 0;
    if (static_cast<int>(mKeyRank.size()) == keys)
        return; // ranked since the last reset
    std::vector<int> byText(static_cast<size_t>(keys));
    std::iota(byText.begin(), byText.end(), 0);
    std::vector<QString> texts(static_cast<size_t>(keys));
    for (int k = 0; k < keys; ++k)
        texts[static_cast<size_t>(k)] = mRoutines->keyOf(k);
    // Case is ignored first; texts that differ in case alone are then told apart by it, and equal
    // texts by slot. No two slots tie, so each gets a rank of its own.
    std::sort(byText.begin(), byText.end(), [&texts](int a, int b) {
        const QString& ta = texts[static_cast<size_t>(a)];
        const QString& tb = texts[static_cast<size_t>(b)];
        if (const int c = ta.compare(tb, Qt::CaseInsensitive))
            return c < 0;
        if (const int c = ta.compare(tb, Qt::CaseSensitive))
            return c < 0;
        return a < b;
    });
    mKeyRank.resize(static_cast<size_t>(keys));
    // Turns the sorted list of slots around into a rank per slot: byText of 2, 0, 1 gives the
    // ranks 1, 2, 0.
    for (int i = 0; i < keys; ++i)
        mKeyRank[static_cast<size_t>(byText[static_cast<size_t>(i)])] = i;
}

void RoutinesProxy::sortRows()
{
    const int rows = mRoutines ? mRoutines->rowCount() : 0;
    // Ascending order can't be had by reversing this one: ties keep the source order in both
    // directions, so it takes a real sort.
    if (mSortColumn == FoundRoutinesModel::CoveredColumn && mSortOrder == Qt::DescendingOrder) {
        // Discovery's own order.
        mOrder.resize(static_cast<size_t>(rows));
        std::iota(mOrder.begin(), mOrder.end(), 0);
        return;
    }
    const bool descending = mSortOrder == Qt::DescendingOrder;
    // Must come before figuresOf(), which packs the ranks and takes the packing's width from their
    // number.
    if (mSortColumn == FoundRoutinesModel::KeysColumn)
        rankKeys();
    std::vector<Keyed> keyed = figuresOf(mSortColumn);
    if (mSortColumn == FoundRoutinesModel::KeysColumn)
        sortByKeys(keyed, descending);
    else
        routinesort::sortInPieces(keyed.begin(), keyed.end(), routinesort::keyedLess(descending));
    takeOrder(keyed);
}

std::vector<Keyed> RoutinesProxy::figuresOf(int column) const
{
    const size_t rows = mRoutines ? static_cast<size_t>(mRoutines->rowCount()) : 0;
    std::vector<Keyed> keyed(rows);
    const routinesort::Prefix prefix(static_cast<int>(mKeyRank.size()));
    // Each piece writes its own stretch of keyed, which has its full size beforehand, so the
    // threads need no lock.
    routinesort::inPieces(rows, [&](size_t first, size_t last) {
        for (size_t row = first; row < last; ++row) {
            const discovery::Routine& routine = *mRoutines->routineAt(static_cast<int>(row));
            qint64 key = 0;
            switch (column) {
            case FoundRoutinesModel::SeenColumn:
                key = routine.mSeen;
                break;
            case FoundRoutinesModel::StepsColumn:
                key = static_cast<qint64>(routine.mKeys.size());
                break;
            case FoundRoutinesModel::RecordingsColumn:
                key = routine.mRecordings;
                break;
            case FoundRoutinesModel::MedianColumn:
                key = orderedMs(routine);
                break;
            case FoundRoutinesModel::KeysColumn:
                key = prefix.of(routine.mKeys, 0, mKeyRank);
                break;
            default:
                // Over one count of events, the events covered order the
                // coverage exactly.
                key = routine.mCovered;
                break;
            }
            // The source row serves as the rank: it settles ties and is what takeOrder() reads
            // back after the sort.
            keyed[row] = Keyed{key, static_cast<int>(row)};
        }
    });
    return keyed;
}

void RoutinesProxy::sortByKeys(std::vector<Keyed>& keyed, bool descending) const
{
    // The first keys' ranks are packed into the sort key; routines alike
    // that far are sorted again among themselves by their next keys, so
    // that no comparison reads a routine.
    const routinesort::Prefix prefix(static_cast<int>(mKeyRank.size()));
    // With 1000 keys the packed values run from 1 to 1000 and take 10 bits, so one 64-bit number
    // holds 6 keys. Routines alike in their first 6 are packed again with from at 6.
    const auto pack
        = [&](int row, int from) { return prefix.of(mRoutines->routineAt(row)->mKeys, from, mKeyRank); };
    routinesort::sortSequencesInPieces(prefix, keyed, descending, pack);
}

void RoutinesProxy::takeOrder(const std::vector<Keyed>& keyed)
{
    mOrder.resize(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i)
        mOrder[i] = keyed[i].mRank;
}

void RoutinesProxy::matchKeys()
{
    // Each key's text is tested when a row first needs it: a log of many
    // keys has few of them in its routines.
    const int keys = mRoutines ? mRoutines->keyCount() : 0;
    mKeyMatches.assign(static_cast<size_t>(keys), Untested);
}

bool RoutinesProxy::passes(int sourceRow)
{
    const discovery::Routine& routine = *mRoutines->routineAt(sourceRow);
    // The cheap test goes first, before any key is looked at.
    if (routine.mSeen < mSeenAtLeast)
        return false;
    if (mKeyFilter.isEmpty())
        return true;
    const int keys = static_cast<int>(mKeyMatches.size());
    for (const int slot : routine.mKeys) {
        if (slot < 0 || slot >= keys)
            continue;
        // A reference, so that the verdict is stored and later rows with the same key skip the
        // text search.
        qint8& match = mKeyMatches[static_cast<size_t>(slot)];
        if (match == Untested)
            match = mRoutines->keyOf(slot).contains(mKeyFilter, Qt::CaseInsensitive) ? 1 : 0;
        if (match == 1)
            return true;
    }
    return false;
}

void RoutinesProxy::restartFilter()
{
    mSlices.stop();
    beginResetModel();
    mScanned = 0;
    // Only the rows shown so far are marked: a few are unmarked one by one.
    if (mShown.size() < mShownAt.size() / 16) {
        // With 160000 source rows, up to 9999 shown rows are unmarked singly; from 10000 on the
        // whole list is filled. This needs mShown as it was, so it is cleared afterwards.
        for (const int row : mShown)
            mShownAt[static_cast<size_t>(row)] = -1;
    } else {
        std::fill(mShownAt.begin(), mShownAt.end(), -1);
    }
    mShown.clear();
    endResetModel();
    // The first slice runs at once, so the first matches can appear without waiting for the timer.
    // If it reaches the end, filterFinished() is emitted before the setter or sort() that led here
    // returns.
    filterSlice(false);
}

void RoutinesProxy::filterSlice(bool all)
{
    QElapsedTimer clock;
    clock.start();
    // A threshold of 1 or less counts as none, so with no key text the rows are taken without
    // fetching their routines.
    const bool everyRow = mKeyFilter.isEmpty() && mSeenAtLeast <= 1;
    std::vector<int> added;
    while (mScanned < mOrder.size()) {
        // The clock is read after a whole batch, so a slice passes over at least one batch, or
        // what is left, and the walk moves on however slow the rows are.
        const size_t end = std::min(mOrder.size(), mScanned + RowsBetweenLooks);
        for (; mScanned < end; ++mScanned) {
            const int row = mOrder[mScanned];
            if (everyRow || passes(row))
                added.push_back(row);
        }
        if (!all && clock.nsecsElapsed() >= SliceNs)
            break;
    }
    // One insertion for the whole slice. An empty one is skipped because its last row would come
    // before its first.
    if (!added.empty()) {
        const size_t first = mShown.size();
        // Announced before mShown grows, as rowCount() reads its size; the last row is inclusive,
        // hence the - 1.
        beginInsertRows(QModelIndex(), static_cast<int>(first), static_cast<int>(first + added.size()) - 1);
        for (const int row : added) {
            mShownAt[static_cast<size_t>(row)] = static_cast<int>(mShown.size());
            mShown.push_back(row);
        }
        endInsertRows();
    }
    if (isFiltering()) {
        if (!mSlices.isActive())
            mSlices.start();
        return;
    }
    mSlices.stop();
    // Also emitted when there are no rows at all, since the walk is then over at once.
    emit filterFinished();
}

} // namespace ui
