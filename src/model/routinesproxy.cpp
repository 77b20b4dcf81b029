#include "model/routinesproxy.h"

#include "domain/pattern.h"
#include "domain/routines.h"
#include "model/routinesmodel.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <numeric>

namespace ui {

namespace routinesort {

struct Keyed
{
    qint64 mKey;
    int mRank; // place in the order of coverage, for ties
};

// The first steps' key ranks packed high to low, each one more than its
// rank so that a routine that ends sorts before a longer one it begins.
struct Prefix
{
    int mBits = 1;
    int mSteps = 1;

    explicit Prefix(int branches)
    {
        while ((1 << mBits) <= branches)
            ++mBits;
        mSteps = 64 / mBits;
    }

    quint64 of(const domain::StepSpan& steps, const std::vector<int>& keyRank) const
    {
        quint64 packed = 0;
        for (int i = 0; i < mSteps; ++i) {
            packed <<= mBits;
            if (i < steps.count())
                packed |= static_cast<quint64>(rankOf(steps[i], keyRank) + 1);
        }
        return packed;
    }

    // The same over ranks already looked up, each one more than its rank.
    quint64 of(const quint16* units, int count) const
    {
        quint64 packed = 0;
        for (int i = 0; i < mSteps; ++i) {
            packed <<= mBits;
            if (i < count)
                packed |= units[i];
        }
        return packed;
    }

    static int rankOf(int step, const std::vector<int>& keyRank)
    {
        return step >= 0 && step < static_cast<int>(keyRank.size()) ? keyRank[static_cast<size_t>(step)] : -1;
    }
};

// Flipped at the top bit, so that signed order is the packing's order.
inline qint64 signedKey(quint64 packed)
{
    return static_cast<qint64>(packed ^ (quint64(1) << 63));
}

// Sorts by the packed steps from the step at from on, then by rank; runs
// alike that far and not yet ended are sorted again by their next steps.
// pack(rank, from) gives the packed steps of the routine at that rank.
// Calls f(from, to) over [0, count) in pieces on worker threads, when the
// count is worth them. The calls must write to nothing they share.
// Below this many routines threads cost more than they save.
int threadsFor(size_t count)
{
    return count < 65536 ? 1 : std::clamp(QThread::idealThreadCount(), 1, 8);
}

template <typename F> void inPieces(size_t count, const F& f)
{
    const int threads = threadsFor(count);
    if (threads == 1) {
        f(size_t(0), count);
        return;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    const size_t piece = (count + static_cast<size_t>(threads) - 1) / static_cast<size_t>(threads);
    for (size_t from = 0; from < count; from += piece) {
        const size_t to = std::min(count, from + piece);
        pool.start([&f, from, to] { f(from, to); });
    }
    pool.waitForDone();
}

// std::sort in pieces on worker threads, merged pairwise. less must be a
// total order, so that the result does not depend on the pieces.
template <typename It, typename Less> void sortInPieces(It begin, It end, const Less& less)
{
    const size_t count = static_cast<size_t>(end - begin);
    const int threads = threadsFor(count);
    if (threads == 1) {
        std::sort(begin, end, less);
        return;
    }
    const size_t pieces = static_cast<size_t>(threads);
    std::vector<It> cuts;
    for (size_t k = 0; k <= pieces; ++k)
        cuts.push_back(begin + static_cast<std::ptrdiff_t>(count * k / pieces));
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    for (size_t k = 0; k < pieces; ++k) {
        const It first = cuts[k];
        const It last = cuts[k + 1];
        pool.start([first, last, &less] { std::sort(first, last, less); });
    }
    pool.waitForDone();
    for (size_t width = 1; width < pieces; width *= 2) {
        for (size_t k = 0; k + width < pieces; k += 2 * width) {
            const It first = cuts[k];
            const It middle = cuts[k + width];
            const It last = cuts[std::min(k + 2 * width, pieces)];
            pool.start([first, middle, last, &less] { std::inplace_merge(first, middle, last, less); });
        }
        pool.waitForDone();
    }
}

template <typename Pack>
void sortBySteps(const Prefix& prefix, std::vector<Keyed>::iterator begin, std::vector<Keyed>::iterator end,
    int from, bool descending, const Pack& pack, bool split);

// Sorts again, by their next steps, the runs of [begin, end) alike so far
// and not yet ended; a run that ended holds equal steps, already in the
// order of coverage.
template <typename Pack>
void sortRuns(const Prefix& prefix, std::vector<Keyed>::iterator begin, std::vector<Keyed>::iterator end,
    int from, bool descending, const Pack& pack)
{
    const quint64 lastStep = (quint64(1) << prefix.mBits) - 1;
    const int next = from + prefix.mSteps;
    for (auto run = begin; run != end;) {
        auto runEnd = run + 1;
        while (runEnd != end && runEnd->mKey == run->mKey)
            ++runEnd;
        if (runEnd - run > 1 && (static_cast<quint64>(run->mKey) & lastStep) != 0) {
            for (auto it = run; it != runEnd; ++it)
                it->mKey = pack(it->mRank, next);
            sortBySteps(prefix, run, runEnd, next, descending, pack, false);
        }
        run = runEnd;
    }
}

// Sorts by the packed steps from the step at from on, then by rank.
// pack(rank, from) gives the packed steps of the routine at that rank.
// With split, the runs are sorted further on worker threads, each taking
// whole runs.
template <typename Pack>
void sortBySteps(const Prefix& prefix, std::vector<Keyed>::iterator begin, std::vector<Keyed>::iterator end,
    int from, bool descending, const Pack& pack, bool split)
{
    const auto less = [descending](const Keyed& a, const Keyed& b) {
        if (a.mKey != b.mKey)
            return descending ? a.mKey > b.mKey : a.mKey < b.mKey;
        return a.mRank < b.mRank;
    };
    if (split)
        sortInPieces(begin, end, less);
    else
        std::sort(begin, end, less);
    if (!split) {
        sortRuns(prefix, begin, end, from, descending, pack);
        return;
    }
    // Pieces cut where a run begins, one or more per thread.
    const size_t count = static_cast<size_t>(end - begin);
    const int threads = threadsFor(count);
    if (threads == 1) {
        sortRuns(prefix, begin, end, from, descending, pack);
        return;
    }
    const size_t pieces = 4 * static_cast<size_t>(threads);
    std::vector<std::vector<Keyed>::iterator> cuts{begin};
    for (size_t k = 1; k < pieces; ++k) {
        auto cut = begin + static_cast<std::ptrdiff_t>(count * k / pieces);
        if (cut <= cuts.back())
            continue;
        while (cut != end && cut->mKey == (cut - 1)->mKey)
            ++cut;
        if (cut != end)
            cuts.push_back(cut);
    }
    cuts.push_back(end);
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const auto first = cuts[k];
        const auto last = cuts[k + 1];
        pool.start([&prefix, &pack, first, last, from, descending] {
            sortRuns(prefix, first, last, from, descending, pack);
        });
    }
    pool.waitForDone();
}

} // namespace routinesort

using routinesort::Keyed;
using routinesort::Prefix;

RoutinesProxy::RoutinesProxy(QObject* parent)
    : QAbstractProxyModel(parent)
    , mSortColumn(RoutinesModel::CoverageColumn)
{
}

RoutinesProxy::~RoutinesProxy() = default;

void RoutinesProxy::setSourceModel(QAbstractItemModel* sourceModel)
{
    beginResetModel();
    if (mRoutines)
        disconnect(mRoutines, nullptr, this, nullptr);
    mRoutines = qobject_cast<RoutinesModel*>(sourceModel);
    QAbstractProxyModel::setSourceModel(mRoutines);
    if (mRoutines) {
        connect(
            mRoutines, &QAbstractItemModel::modelAboutToBeReset, this, &RoutinesProxy::sourceAboutToBeReset);
        connect(mRoutines, &QAbstractItemModel::modelReset, this, &RoutinesProxy::sourceReset);
    }
    rebuild();
    endResetModel();
}

void RoutinesProxy::sourceAboutToBeReset()
{
    beginResetModel();
}

void RoutinesProxy::sourceReset()
{
    rebuild();
    endResetModel();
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
    if (column < 0 || column >= RoutinesModel::ColumnCount)
        return;
    if (column == mSortColumn && order == mSortOrder)
        return;
    relayout([this, column, order] {
        mSortColumn = column;
        mSortOrder = order;
        sortRows();
        filterRows();
    });
}

void RoutinesProxy::setKeyFilter(const QString& text)
{
    if (text == mKeyFilter)
        return;
    relayout([this, &text] {
        mKeyFilter = text;
        matchKeys();
        filterRows();
    });
}

void RoutinesProxy::setSeenAtLeast(qint64 times)
{
    if (times == mSeenAtLeast)
        return;
    relayout([this, times] {
        mSeenAtLeast = times;
        filterRows();
    });
}

template <typename Change> void RoutinesProxy::relayout(Change change)
{
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sourceRows;
    sourceRows.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        sourceRows.push_back(sourceRowAt(index.row()));
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i) {
        const int row = rowOfSource(sourceRows[static_cast<size_t>(i)]);
        after.append(row < 0 ? QModelIndex() : index(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void RoutinesProxy::rebuild()
{
    const int rows = mRoutines ? mRoutines->rowCount() : 0;
    mSeen.resize(static_cast<size_t>(rows));
    mSteps.resize(static_cast<size_t>(rows));

    // Coverage, times seen and steps, each highest first, then the row: the
    // first key's index and the place in its list, lowest first. Each row's
    // figures are fetched once into contiguous keys rather than from its
    // pattern at every comparison. (The domain breaks the last ties by the
    // steps, which would fetch them for the many routines seen once.)
    struct Figures
    {
        quint64 mWork; // complemented, so that the highest sorts first
        quint64 mSeenAndSteps; // the same, 32 bits each
        int mRow;
    };
    std::vector<Figures> figures;
    figures.reserve(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        const domain::Pattern& pattern = *mRoutines->patternAt(row);
        const qint64 seen = domain::timesSeen(pattern);
        const int steps = domain::stepCount(pattern);
        mSeen[static_cast<size_t>(row)] = seen;
        mSteps[static_cast<size_t>(row)] = steps;
        figures.push_back(Figures{~static_cast<quint64>(seen * steps),
            (static_cast<quint64>(~static_cast<quint32>(seen)) << 32) | ~static_cast<quint32>(steps), row});
    }
    routinesort::sortInPieces(figures.begin(), figures.end(), [](const Figures& a, const Figures& b) {
        if (a.mWork != b.mWork)
            return a.mWork < b.mWork;
        if (a.mSeenAndSteps != b.mSeenAndSteps)
            return a.mSeenAndSteps < b.mSeenAndSteps;
        return a.mRow < b.mRow;
    });
    mByCoverage.resize(static_cast<size_t>(rows));
    mCoverageRank.resize(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        mByCoverage[static_cast<size_t>(i)] = figures[static_cast<size_t>(i)].mRow;
        mCoverageRank[static_cast<size_t>(figures[static_cast<size_t>(i)].mRow)] = i;
    }

    const int branches = mRoutines ? mRoutines->branchCount() : 0;
    std::vector<int> byKey(static_cast<size_t>(branches));
    std::iota(byKey.begin(), byKey.end(), 0);
    std::vector<QString> keys(static_cast<size_t>(branches));
    for (int b = 0; b < branches; ++b)
        keys[static_cast<size_t>(b)] = mRoutines->keyOf(b);
    std::sort(byKey.begin(), byKey.end(), [&keys](int a, int b) {
        const QString& ka = keys[static_cast<size_t>(a)];
        const QString& kb = keys[static_cast<size_t>(b)];
        if (const int c = ka.compare(kb, Qt::CaseInsensitive))
            return c < 0;
        if (const int c = ka.compare(kb, Qt::CaseSensitive))
            return c < 0;
        return a < b;
    });
    mKeyRank.resize(static_cast<size_t>(branches));
    for (int i = 0; i < branches; ++i)
        mKeyRank[static_cast<size_t>(byKey[static_cast<size_t>(i)])] = i;

    matchKeys();
    sortRows();
    filterRows();
}

void RoutinesProxy::sortRows()
{
    const size_t rows = mByCoverage.size();
    if (mSortColumn == RoutinesModel::CoverageColumn && mSortOrder == Qt::DescendingOrder) {
        mOrder = mByCoverage;
        return;
    }
    const bool descending = mSortOrder == Qt::DescendingOrder;
    std::vector<Keyed> keyed(rows);
    if (mSortColumn == RoutinesModel::KeysColumn) {
        // The first steps' key ranks packed into the sort key; routines
        // alike that far are sorted again among themselves by their next
        // steps, so that no comparison fetches a pattern. Routines repeat
        // each other for long stretches, so the ranks of every step are
        // first laid out side by side, read in the order the patterns lie.
        const Prefix prefix(static_cast<int>(mKeyRank.size()));
        if (mKeyRank.size() < 0xffff) {
            std::vector<size_t> at(rows + 1);
            for (size_t row = 0; row < rows; ++row)
                at[row + 1] = at[row]
                    + static_cast<size_t>(mRoutines->patternAt(static_cast<int>(row))->steps().count());
            std::vector<quint16> units(at[rows]);
            routinesort::inPieces(rows, [&](size_t first, size_t last) {
                for (size_t row = first; row < last; ++row) {
                    quint16* out = units.data() + at[row];
                    for (const int step : mRoutines->patternAt(static_cast<int>(row))->steps())
                        *out++ = static_cast<quint16>(Prefix::rankOf(step, mKeyRank) + 1);
                }
            });
            const auto pack = [&](int rank, int from) {
                const size_t row = static_cast<size_t>(mByCoverage[static_cast<size_t>(rank)]);
                const int count = static_cast<int>(at[row + 1] - at[row]);
                const int left = std::max(0, count - from);
                return routinesort::signedKey(
                    prefix.of(units.data() + at[row] + std::min(from, count), left));
            };
            routinesort::inPieces(rows, [&](size_t first, size_t last) {
                for (size_t i = first; i < last; ++i)
                    keyed[i] = Keyed{pack(static_cast<int>(i), 0), static_cast<int>(i)};
            });
            routinesort::sortBySteps(prefix, keyed.begin(), keyed.end(), 0, descending, pack, true);
        } else {
            const auto pack = [&](int rank, int from) {
                const domain::StepSpan steps
                    = mRoutines->patternAt(mByCoverage[static_cast<size_t>(rank)])->steps();
                const int count = steps.count();
                const domain::StepSpan rest(steps.data() + std::min(from, count), std::max(0, count - from));
                return routinesort::signedKey(prefix.of(rest, mKeyRank));
            };
            for (size_t i = 0; i < rows; ++i)
                keyed[i] = Keyed{pack(static_cast<int>(i), 0), static_cast<int>(i)};
            routinesort::sortBySteps(prefix, keyed.begin(), keyed.end(), 0, descending, pack, true);
        }
    } else {
        for (size_t i = 0; i < rows; ++i) {
            const int row = mByCoverage[i];
            qint64 key = 0;
            switch (mSortColumn) {
            case RoutinesModel::SeenColumn:
                key = mSeen[static_cast<size_t>(row)];
                break;
            case RoutinesModel::StepsColumn:
                key = mSteps[static_cast<size_t>(row)];
                break;
            case RoutinesModel::CoverageColumn:
                // Over one denominator the work orders coverage exactly.
                key = mSeen[static_cast<size_t>(row)] * mSteps[static_cast<size_t>(row)];
                break;
            default:
                key = Prefix::rankOf(mRoutines->routineAt(row).mBranch, mKeyRank);
                break;
            }
            keyed[i] = Keyed{key, static_cast<int>(i)};
        }
        routinesort::sortInPieces(keyed.begin(), keyed.end(), [descending](const Keyed& a, const Keyed& b) {
            if (a.mKey != b.mKey)
                return descending ? a.mKey > b.mKey : a.mKey < b.mKey;
            return a.mRank < b.mRank;
        });
    }
    mOrder.resize(rows);
    for (size_t i = 0; i < rows; ++i)
        mOrder[i] = mByCoverage[static_cast<size_t>(keyed[i].mRank)];
}

void RoutinesProxy::matchKeys()
{
    const int branches = static_cast<int>(mKeyRank.size());
    mKeyMatches.assign(static_cast<size_t>(branches), 0);
    if (mKeyFilter.isEmpty())
        return;
    for (int b = 0; b < branches; ++b)
        mKeyMatches[static_cast<size_t>(b)] = mRoutines->keyOf(b).contains(mKeyFilter, Qt::CaseInsensitive);
}

void RoutinesProxy::filterRows()
{
    mShown.clear();
    mShownAt.assign(mOrder.size(), -1);
    const bool byKey = !mKeyFilter.isEmpty();
    const int branches = static_cast<int>(mKeyMatches.size());
    for (const int row : mOrder) {
        if (mSeen[static_cast<size_t>(row)] < mSeenAtLeast)
            continue;
        if (byKey) {
            bool passes = false;
            for (const int step : mRoutines->patternAt(row)->steps()) {
                if (step >= 0 && step < branches && mKeyMatches[static_cast<size_t>(step)]) {
                    passes = true;
                    break;
                }
            }
            if (!passes)
                continue;
        }
        mShownAt[static_cast<size_t>(row)] = static_cast<int>(mShown.size());
        mShown.push_back(row);
    }
}

} // namespace ui
