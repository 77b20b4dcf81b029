/*
 * Sorts the rows of a RoutinesModel by one column and hides those below a seen threshold or
 * without a matching key, leaving the model itself unchanged. When the source resets, rebuild
 * caches the counts and ranks the rows by coverage and the keys by name, then runs matchKeys,
 * sortRows and filterRows. mOrder holds every source row in sort order, mShown the rows that pass,
 * and mShownAt is the inverse of mShown. A new sort, filter or threshold repeats just the steps it
 * affects inside relayout, which carries persistent indexes across.
 */
#include "ui/routinesproxy.h"

#include "domain/pattern.h"
#include "ui/routinesmodel.h"

#include <algorithm>
#include <numeric>

namespace ui {

namespace {

struct Keyed
{
    // For the keys column a packed Prefix with its top bit flipped, otherwise a count, a product
    // or a key rank.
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
        // A field must hold 0 to branches, since ranks are stored plus one. With 5 branches the
        // loop stops at 3 bits, as 8 exceeds 5, and 64 / 3 gives 21 steps.
        while ((1 << mBits) <= branches)
            ++mBits;
        mSteps = 64 / mBits;
    }

    quint64 of(const domain::StepSpan& steps, const std::vector<int>& keyRank) const
    {
        // Fields past the end stay 0. At 3 bits, ranks 2 and 0 pack as 3, 1 and 19 zero fields,
        // which sorts after rank 2 alone, packed as 3 and 20 zero fields.
        quint64 packed = 0;
        for (int i = 0; i < mSteps; ++i) {
            packed <<= mBits;
            if (i < steps.count())
                packed |= static_cast<quint64>(rankOf(steps[i], keyRank) + 1);
        }
        return packed;
    }

    // A step outside keyRank gives -1, which of() turns into 0, so it cannot spill into the
    // neighbouring field.
    static int rankOf(int step, const std::vector<int>& keyRank)
    {
        return step >= 0 && step < static_cast<int>(keyRank.size()) ? keyRank[static_cast<size_t>(step)] : -1;
    }
};

} // namespace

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
    // A model of another type casts to null, which leaves the proxy without rows or columns.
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

// The reset opens before the source changes its rows, and sourceReset closes it after rebuild, so
// that views do not pair old row numbers with new data.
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
    // A hidden source row has no place here and maps to an invalid index.
    const int row = rowOfSource(sourceIndex.row());
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

QVariant RoutinesProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class finds the source column through row 0, which fails when the filter leaves no
    // rows. Columns are the same on both sides, so the section can be passed straight on.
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
    // Qt passes column -1 to ask for no sorting; here that keeps the present order.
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
    // The sort order does not depend on the filter, so mOrder is kept as it is.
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
    // Selection models turn their ranges into persistent indexes on this signal, so the list must
    // be taken after it.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sourceRows;
    sourceRows.reserve(static_cast<size_t>(before.size()));
    // Source rows stay the same through the change while proxy rows do not, so they are noted
    // while mShown is still the old one.
    for (const QModelIndex& index : before)
        sourceRows.push_back(sourceRowAt(index.row()));
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i) {
        const int row = rowOfSource(sourceRows[static_cast<size_t>(i)]);
        // If row 4 showed source row 17 and that now stands at row 0, the index moves to row 0; if
        // 17 is now hidden, the index becomes invalid.
        after.append(row < 0 ? QModelIndex() : index(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void RoutinesProxy::rebuild()
{
    // Without a source both counts are 0, so the tables below come out empty and no loop touches
    // the null model.
    const int rows = mRoutines ? mRoutines->rowCount() : 0;
    mSeen.resize(static_cast<size_t>(rows));

    // The domain's order of routines, with each row's figures fetched once
    // into contiguous records rather than from its pattern at every step.
    struct Figures
    {
        qint64 mWork;
        qint64 mSeen;
        int mSteps;
        int mBranch;
        int mRow;
    };
    std::vector<Figures> figures;
    figures.reserve(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        const qint64 seen = mRoutines->seenAt(row);
        const int steps = mRoutines->stepsAt(row);
        mSeen[static_cast<size_t>(row)] = seen;
        figures.push_back(Figures{seen * steps, seen, steps, mRoutines->routineAt(row).mBranch, row});
    }
    const RoutinesModel* routines = mRoutines;
    // Most work comes first: 100 times 2 steps ties with 40 times 5 steps at 200, and the higher
    // count, 100, wins. Equal work and equal counts leave different step numbers possible just
    // when the counts are 0.
    std::sort(figures.begin(), figures.end(), [routines](const Figures& a, const Figures& b) {
        if (a.mWork != b.mWork)
            return a.mWork > b.mWork;
        if (a.mSeen != b.mSeen)
            return a.mSeen > b.mSeen;
        if (a.mSteps != b.mSteps)
            return a.mSteps > b.mSteps;
        if (a.mBranch != b.mBranch)
            return a.mBranch < b.mBranch;
        const domain::StepSpan sa = routines->patternAt(a.mRow)->steps();
        const domain::StepSpan sb = routines->patternAt(b.mRow)->steps();
        if (std::lexicographical_compare(sa.begin(), sa.end(), sb.begin(), sb.end()))
            return true;
        if (std::lexicographical_compare(sb.begin(), sb.end(), sa.begin(), sa.end()))
            return false;
        // std::sort is not stable, so the row number settles full ties and makes the order
        // repeatable.
        return a.mRow < b.mRow;
    });
    mByCoverage.resize(static_cast<size_t>(rows));
    mCoverageRank.resize(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        mByCoverage[static_cast<size_t>(i)] = figures[static_cast<size_t>(i)].mRow;
        // The inverse of mByCoverage: if row 7 comes first, mByCoverage[0] is 7 and
        // mCoverageRank[7] is 0.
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
        // Case counts just between keys that are otherwise equal, and the branch number settles
        // the rest, so no two branches share a rank. "Beta", "alt" and "Alt" rank as 2, 1 and 0.
        if (const int c = ka.compare(kb, Qt::CaseInsensitive))
            return c < 0;
        if (const int c = ka.compare(kb, Qt::CaseSensitive))
            return c < 0;
        return a < b;
    });
    mKeyRank.resize(static_cast<size_t>(branches));
    for (int i = 0; i < branches; ++i)
        mKeyRank[static_cast<size_t>(byKey[static_cast<size_t>(i)])] = i;

    // matchKeys and sortRows take the branch count from mKeyRank, and filterRows reads what both
    // of them leave, so it runs last.
    matchKeys();
    sortRows();
    filterRows();
}

// Orders hidden rows too, so that a later change of filter or threshold needs no new sort. Ties
// keep the order of coverage, highest first, in either direction.
void RoutinesProxy::sortRows()
{
    const size_t rows = mByCoverage.size();
    if (mSortColumn == RoutinesModel::CoverageColumn && mSortOrder == Qt::DescendingOrder) {
        mOrder = mByCoverage;
        return;
    }
    const bool descending = mSortOrder == Qt::DescendingOrder;
    const RoutinesModel* routines = mRoutines;
    std::vector<Keyed> keyed(rows);
    if (mSortColumn == RoutinesModel::KeysColumn) {
        // Most comparisons end within the packed first steps; only routines
        // alike that far are compared step by step.
        const Prefix prefix(static_cast<int>(mKeyRank.size()));
        for (size_t i = 0; i < rows; ++i) {
            const int row = mByCoverage[i];
            // Flipping the top bit makes the signed comparison agree with the unsigned order:
            // packed 0 becomes the smallest qint64 and all ones the largest.
            keyed[i] = Keyed{static_cast<qint64>(
                                 prefix.of(routines->patternAt(row)->steps(), mKeyRank) ^ (quint64(1) << 63)),
                static_cast<int>(i)};
        }
        const std::vector<int>& keyRank = mKeyRank;
        const std::vector<int>& byCoverage = mByCoverage;
        const int fit = prefix.mSteps;
        std::sort(keyed.begin(), keyed.end(), [&, descending, fit](const Keyed& a, const Keyed& b) {
            if (a.mKey != b.mKey)
                return descending ? a.mKey > b.mKey : a.mKey < b.mKey;
            const domain::StepSpan sa
                = routines->patternAt(byCoverage[static_cast<size_t>(a.mRank)])->steps();
            const domain::StepSpan sb
                = routines->patternAt(byCoverage[static_cast<size_t>(b.mRank)])->steps();
            // Equal keys mean the first fit fields agree, so the comparison goes on from there.
            // Routines no longer than fit both end at once and fall through to the rank.
            for (int i = fit;; ++i) {
                const bool endA = i >= sa.count();
                const bool endB = i >= sb.count();
                if (endA || endB) {
                    // The routine that ends first comes first when ascending and last when
                    // descending.
                    if (endA != endB)
                        return descending ? endB : endA;
                    break;
                }
                const int ra = Prefix::rankOf(sa[i], keyRank);
                const int rb = Prefix::rankOf(sb[i], keyRank);
                if (ra != rb)
                    return descending ? ra > rb : ra < rb;
            }
            return a.mRank < b.mRank;
        });
    } else {
        for (size_t i = 0; i < rows; ++i) {
            const int row = mByCoverage[i];
            qint64 key = 0;
            switch (mSortColumn) {
            case RoutinesModel::SeenColumn:
                key = mSeen[static_cast<size_t>(row)];
                break;
            case RoutinesModel::StepsColumn:
                key = routines->stepsAt(row);
                break;
            case RoutinesModel::CoverageColumn:
                // Over one denominator the work orders coverage exactly.
                key = mSeen[static_cast<size_t>(row)] * routines->stepsAt(row);
                break;
            default:
                // The branch column sorts by the name rank of the key, not by the branch number.
                key = Prefix::rankOf(routines->routineAt(row).mBranch, mKeyRank);
                break;
            }
            keyed[i] = Keyed{key, static_cast<int>(i)};
        }
        std::sort(keyed.begin(), keyed.end(), [descending](const Keyed& a, const Keyed& b) {
            if (a.mKey != b.mKey)
                return descending ? a.mKey > b.mKey : a.mKey < b.mKey;
            return a.mRank < b.mRank;
        });
    }
    mOrder.resize(rows);
    // mRank is a position in mByCoverage, so it leads back to the source row.
    for (size_t i = 0; i < rows; ++i)
        mOrder[i] = mByCoverage[static_cast<size_t>(keyed[i].mRank)];
}

void RoutinesProxy::matchKeys()
{
    const int branches = static_cast<int>(mKeyRank.size());
    mKeyMatches.assign(static_cast<size_t>(branches), 0);
    // With no filter the flags stay 0, and filterRows does not read them.
    if (mKeyFilter.isEmpty())
        return;
    // Each key is searched once here, so that filterRows needs just a lookup per step.
    for (int b = 0; b < branches; ++b)
        mKeyMatches[static_cast<size_t>(b)] = mRoutines->keyOf(b).contains(mKeyFilter, Qt::CaseInsensitive);
}

void RoutinesProxy::filterRows()
{
    mShown.clear();
    // mOrder holds each source row once, so its size fits every index. If it is 3, 0, 2, 1 and row
    // 0 is hidden, mShown becomes 3, 2, 1 and mShownAt -1, 2, 1, 0.
    mShownAt.assign(mOrder.size(), -1);
    const bool byKey = !mKeyFilter.isEmpty();
    const int branches = static_cast<int>(mKeyMatches.size());
    for (const int row : mOrder) {
        if (mSeen[static_cast<size_t>(row)] < mSeenAtLeast)
            continue;
        if (byKey) {
            bool passes = false;
            // One matching step is enough for the whole routine to pass.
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
