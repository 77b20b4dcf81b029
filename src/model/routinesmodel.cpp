/*
 * Flattens the patterns of a nest, branch by branch, into table rows that point into the nest.
 * reset() builds the row list together with a list of where each branch's rows begin; routineAt()
 * and rowOf() translate between row and branch position through these two. data() works a cell out
 * from its pattern when a view asks, so the nest has to stay alive and unchanged from one reset()
 * to the next.
 */
#include "model/routinesmodel.h"

#include "domain/branch.h"
#include "domain/nest.h"
#include "domain/pattern.h"

namespace ui {

RoutinesModel::RoutinesModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

RoutinesModel::~RoutinesModel() = default;

void RoutinesModel::reset(const domain::Nest* nest, qint64 searchedEvents)
{
    beginResetModel();
    mNest = nest;
    mSearchedEvents = searchedEvents;
    mRows.clear();
    mFirstRow.clear();
    if (nest) {
        // Counting first would walk every branch's chain twice.
        mFirstRow.reserve(static_cast<size_t>(nest->count()) + 1);
        for (int b = 0; b < nest->count(); ++b) {
            // Pushed before the null check, so that a missing branch still takes an entry and the
            // list stays indexed by branch. Branches of 2, 0 and 3 patterns give 0, 2, 2 and, with
            // the closing entry, 5.
            mFirstRow.push_back(static_cast<int>(mRows.size()));
            const domain::Branch* branch = nest->branch(b);
            if (!branch)
                continue;
            int index = 0;
            for (const domain::Pattern& pattern : branch->patterns())
                mRows.push_back(Row{&pattern, b, index++});
        }
        mFirstRow.push_back(static_cast<int>(mRows.size()));
    }
    endResetModel();
}

int RoutinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(mRows.size());
}

int RoutinesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

int RoutinesModel::branchCount() const
{
    return mNest ? mNest->count() : 0;
}

domain::Routine RoutinesModel::routineAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(mRows.size()))
        return domain::Routine();
    const Row& r = mRows[static_cast<size_t>(row)];
    return domain::Routine{r.mBranch, r.mIndex};
}

int RoutinesModel::rowOf(int branch, int pattern) const
{
    // The last entry is an end mark and not a branch, hence the + 1. With no nest the list is
    // empty and every branch is turned away here.
    if (branch < 0 || pattern < 0 || branch + 1 >= static_cast<int>(mFirstRow.size()))
        return -1;
    const int row = mFirstRow[static_cast<size_t>(branch)] + pattern;
    // The next branch's first row bounds this one. With 0, 2, 2, 5, branch 2 at position 1 is row
    // 3, while branch 1 at position 0 gives 2, which is not below 2, so -1.
    return row < mFirstRow[static_cast<size_t>(branch) + 1] ? row : -1;
}

qint64 RoutinesModel::seenAt(int row) const
{
    // The row must be within the rows: patternAt() indexes without a check, here and in the other
    // figures by row.
    return domain::timesSeen(*patternAt(row));
}

int RoutinesModel::stepsAt(int row) const
{
    return domain::stepCount(*patternAt(row));
}

double RoutinesModel::coverageAt(int row) const
{
    return domain::coverage(*patternAt(row), mSearchedEvents);
}

QString RoutinesModel::keyOf(int branch) const
{
    const domain::Branch* found = mNest ? mNest->branch(branch) : nullptr;
    return found ? found->mKey : QString();
}

QString RoutinesModel::keysAt(int row) const
{
    QString text;
    bool first = true;
    for (const int step : patternAt(row)->steps()) {
        // A flag rather than a test for empty text: keyOf() may give an empty first key, and its
        // separator must still be written.
        if (!first)
            text += QStringLiteral(" > ");
        text += keyOf(step);
        first = false;
    }
    return text;
}

QVariant RoutinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(mRows.size()))
        return QVariant();
    const int row = index.row();
    if (role == Qt::TextAlignmentRole) {
        // Relies on the enum listing the number columns first, up to CoverageColumn.
        if (index.column() <= CoverageColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant();
    }
    if (role != Qt::DisplayRole && role != SortRole && role != Qt::ToolTipRole)
        return QVariant();
    switch (index.column()) {
    case SeenColumn:
        return QVariant::fromValue(seenAt(row));
    case StepsColumn:
        return stepsAt(row);
    case CoverageColumn:
        // Sorting needs the full number; as text 10.00% would come before 9.00%.
        if (role == SortRole)
            return coverageAt(row);
        return QStringLiteral("%1%").arg(coverageAt(row), 0, 'f', 2);
    case FirstKeyColumn:
        return keyOf(mRows[static_cast<size_t>(row)].mBranch);
    case KeysColumn:
        return keysAt(row);
    default:
        return QVariant();
    }
}

QVariant RoutinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case SeenColumn:
        return tr("Seen");
    case StepsColumn:
        return tr("Steps");
    case CoverageColumn:
        return tr("Coverage");
    case FirstKeyColumn:
        return tr("First key");
    case KeysColumn:
        return tr("Keys");
    default:
        return QVariant();
    }
}

} // namespace ui
