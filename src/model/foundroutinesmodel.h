#pragma once

#include "discovery/routine.h"

#include <QAbstractTableModel>
#include <QString>

namespace domain {
class Nest;
}

namespace ui {

// The routines discovery found in the log on show, one row each, most
// covered first; keys are named by the nest's branches.
class FoundRoutinesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        SeenColumn,
        StepsColumn,
        CoveredColumn,
        CoverageColumn,
        RecordingsColumn,
        MedianColumn,
        KeysColumn,
        ColumnCount
    };
    // Numbers as numbers, texts as texts, for sorting.
    static constexpr int SortRole = Qt::UserRole;

    explicit FoundRoutinesModel(QObject* parent = nullptr);

    // Rows for found, whose keys nest names; both are read until the next
    // reset and must outlive it (null: no rows).
    void reset(const discovery::Discovery* found, const domain::Nest* nest);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Null outside the rows.
    const discovery::Routine* routineAt(int row) const;
    QString keyOf(int slot) const;
    // Slots of the nest, each a key's.
    int keyCount() const;
    // The keys joined with " > ".
    QString keysOf(const std::vector<int>& keySlots) const;

private:
    const discovery::Discovery* mFound = nullptr;
    const domain::Nest* mNest = nullptr;
};

} // namespace ui
