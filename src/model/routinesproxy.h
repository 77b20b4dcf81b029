#pragma once

#include <QAbstractProxyModel>
#include <QString>
#include <QTimer>

#include <vector>

namespace ui {

class FoundRoutinesModel;
namespace routinesort {
struct Keyed;
}

// The routines found in the log on show, in the order of a column, less
// those the filter keeps out.
//
// Sorting through model indexes and variants, as QSortFilterProxyModel does,
// costs a virtual call and a routine's fetch per comparison; this proxy
// sorts contiguous keys taken out once per sort, on the work pool. The
// filter never holds the UI thread for long, whatever the row or key count:
// it passes the rows over in slices of a few milliseconds from the event
// loop, testing a key's text when a row first needs it and adding the rows
// that pass at the end as it goes; filterFinished() tells that all are
// passed over.
// The table opens in the order discovery gives, most covered first; ties in
// any other column keep that order.
class RoutinesProxy : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit RoutinesProxy(QObject* parent = nullptr);
    ~RoutinesProxy() override;

    // Must be a FoundRoutinesModel (or null).
    void setSourceModel(QAbstractItemModel* sourceModel) override;
    FoundRoutinesModel* routines() const { return mRoutines; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return mSortColumn; }
    Qt::SortOrder sortOrder() const { return mSortOrder; }

    // Keeps the routines with a key whose text contains text, in any case;
    // empty keeps all.
    void setKeyFilter(const QString& text);
    QString keyFilter() const { return mKeyFilter; }
    // Keeps the routines seen at least this many times.
    void setSeenAtLeast(qint64 times);
    qint64 seenAtLeast() const { return mSeenAtLeast; }

    // Some rows are not passed over yet.
    bool isFiltering() const { return mScanned < mOrder.size(); }
    // Passes over the rest now.
    void finishFilter();

    // Row of the source row here, -1 when filtered out or not passed over
    // yet; and back.
    int rowOfSource(int sourceRow) const;
    int sourceRowAt(int row) const;

signals:
    // Every row is passed over; the rows shown are all that pass.
    void filterFinished();

private:
    void sourceAboutToBeReset();
    void sourceReset();
    // After a reset of the source: the keys' order and the first sort.
    void rebuild();
    void rankKeys();

    // The sort, step by step: the figure of a column for every row, or the
    // packed keys; sorted; the order of source rows that results.
    void sortRows();
    std::vector<routinesort::Keyed> figuresOf(int column) const;
    void sortByKeys(std::vector<routinesort::Keyed>& keyed, bool descending) const;
    void takeOrder(const std::vector<routinesort::Keyed>& keyed);

    void matchKeys();
    bool passes(int sourceRow);
    // Shows no row and passes over the rows again, from the first.
    void restartFilter();
    // Passes over rows for a few milliseconds and shows those that pass.
    void filterSlice(bool all);

    FoundRoutinesModel* mRoutines = nullptr;
    int mSortColumn;
    Qt::SortOrder mSortOrder = Qt::DescendingOrder;
    QString mKeyFilter;
    qint64 mSeenAtLeast = 1;

    std::vector<int> mKeyRank; // per key slot, its place in the order of key texts; made for a sort by keys
    std::vector<qint8> mKeyMatches; // per key slot, whether its text passes the filter; -1 untested
    std::vector<int> mOrder; // every source row in the order of the sort column
    size_t mScanned = 0; // rows of mOrder passed over
    std::vector<int> mShown; // the rows of mOrder that passed
    std::vector<int> mShownAt; // per source row, its row in mShown or -1
    QTimer mSlices;
};

} // namespace ui
