/*
 * Presents the routines of a Discovery as a read-only table, reading the caller's objects at each
 * call and holding no copy of them. reset swaps both pointers and tells the views; data then
 * fetches its row through routineAt and, for the keys column, has keysOf and keyOf turn slots into
 * text by way of the nest. The same cell gives formatted text for display and, in the numeric
 * columns, a bare number for sorting.
 */
#include "model/foundroutinesmodel.h"

#include "domain/nest.h"

#include <QStringList>

namespace ui {

FoundRoutinesModel::FoundRoutinesModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void FoundRoutinesModel::reset(const discovery::Discovery* found, const domain::Nest* nest)
{
    // The pointers change between these two calls, so attached views drop their old rows and
    // indexes. Call reset again, even with the same pointers, when what they point to changes:
    // nothing else here notifies the views.
    beginResetModel();
    mFound = found;
    mNest = nest;
    endResetModel();
}

int FoundRoutinesModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !mFound)
        return 0;
    return static_cast<int>(mFound->mRoutines.size());
}

int FoundRoutinesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const discovery::Routine* FoundRoutinesModel::routineAt(int row) const
{
    if (!mFound || row < 0 || row >= rowCount())
        return nullptr;
    // Points into mRoutines itself, so it holds only until that vector changes.
    return &mFound->mRoutines[static_cast<size_t>(row)];
}

QString FoundRoutinesModel::keyOf(int slot) const
{
    const domain::Branch* branch = mNest ? mNest->branch(slot) : nullptr;
    // A slot without a branch or a key, or any slot when there is no nest, still gets a name: slot
    // 7 reads "#7".
    if (!branch || !branch->hasKey())
        return QStringLiteral("#%1").arg(slot);
    return branch->mKey;
}

int FoundRoutinesModel::keyCount() const
{
    return mNest ? mNest->count() : 0;
}

QString FoundRoutinesModel::keysOf(const std::vector<int>& keySlots) const
{
    QStringList keys;
    for (const int slot : keySlots)
        keys += keyOf(slot);
    return keys.join(QStringLiteral(" > "));
}

QVariant FoundRoutinesModel::data(const QModelIndex& index, int role) const
{
    const discovery::Routine* routine = index.isValid() ? routineAt(index.row()) : nullptr;
    if (!routine || (role != Qt::DisplayRole && role != SortRole && role != Qt::TextAlignmentRole))
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return index.column() == KeysColumn ? QVariant() : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    const bool sorting = role == SortRole;
    // Sorted as text, "10" would come before "9"; hence the numbers under SortRole.
    switch (index.column()) {
    case SeenColumn:
        return sorting ? QVariant(routine->mSeen) : QVariant(QString::number(routine->mSeen));
    case StepsColumn:
        return sorting ? QVariant(qint64(routine->mKeys.size()))
                       : QVariant(QString::number(routine->mKeys.size()));
    case CoveredColumn:
        return sorting ? QVariant(routine->mCovered) : QVariant(QString::number(routine->mCovered));
    case CoverageColumn:
        // 12.3456 shows as "12.35%" but sorts unrounded, so rows that look equal can still have an
        // order.
        return sorting ? QVariant(routine->mCoverage)
                       : QVariant(QString::number(routine->mCoverage, 'f', 2) + QLatin1Char('%'));
    case RecordingsColumn:
        return sorting ? QVariant(routine->mRecordings) : QVariant(QString::number(routine->mRecordings));
    case MedianColumn:
        // An untimed routine shows a blank cell, and its -1 sorts it below every median of zero or
        // more.
        if (!routine->mTimed)
            return sorting ? QVariant(-1.0) : QVariant(QString());
        return sorting ? QVariant(routine->mMedianMs)
                       : QVariant(QString::number(qRound64(routine->mMedianMs)));
    case KeysColumn:
        return keysOf(routine->mKeys);
    default:
        return QVariant();
    }
}

QVariant FoundRoutinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case SeenColumn:
        return tr("Seen");
    case StepsColumn:
        return tr("Steps");
    case CoveredColumn:
        return tr("Covered");
    case CoverageColumn:
        return tr("Coverage");
    case RecordingsColumn:
        return tr("Recordings");
    case MedianColumn:
        return tr("Median ms");
    case KeysColumn:
        return tr("Keys");
    default:
        return QVariant();
    }
}

} // namespace ui
