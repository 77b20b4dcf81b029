#pragma once

#include "domain/routines.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace domain {
class Nest;
class Pattern;
} // namespace domain

namespace ui {

// Every routine of the nest on show, one row each, by branch and then by
// position in the branch's list. A row holds where its pattern is, never a
// copy of its steps; key texts are looked up as a cell is asked for.
class RoutinesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { SeenColumn, StepsColumn, CoverageColumn, FirstKeyColumn, KeysColumn, ColumnCount };
    // Numbers as numbers (times seen, steps, coverage), texts as texts.
    static constexpr int SortRole = Qt::UserRole;

    explicit RoutinesModel(QObject* parent = nullptr);
    ~RoutinesModel() override;

    // Rows for every routine of nest, which the model reads until the next
    // reset and must outlive it (null: no rows). Coverage is taken over
    // searchedEvents. Views see a reset, so their selection goes.
    void reset(const domain::Nest* nest, qint64 searchedEvents);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const domain::Nest* nest() const { return mNest; }
    qint64 searchedEvents() const { return mSearchedEvents; }
    int branchCount() const;

    // {-1, -1} outside the rows.
    domain::Routine routineAt(int row) const;
    const domain::Pattern* patternAt(int row) const { return mRows[static_cast<size_t>(row)].mPattern; }
    // The row of the pattern at position pattern of branch; -1 when none.
    int rowOf(int branch, int pattern) const;

    qint64 seenAt(int row) const;
    int stepsAt(int row) const;
    double coverageAt(int row) const;
    QString keyOf(int branch) const;
    // The keys of the routine, first to last, joined with " > ".
    QString keysAt(int row) const;

private:
    struct Row
    {
        // Reached directly: the branch's list is a chain walked from its head.
        const domain::Pattern* mPattern;
        int mBranch;
        int mIndex;
    };

    const domain::Nest* mNest = nullptr;
    qint64 mSearchedEvents = 0;
    std::vector<Row> mRows;
    std::vector<int> mFirstRow; // per branch, its first row; one more at the end
};

} // namespace ui
