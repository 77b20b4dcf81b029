#pragma once

#include <QAbstractProxyModel>
#include <QString>

#include <vector>

namespace ui {

class RoutinesModel;

// The routines in the order of a column, less those the filter keeps out.
//
// A log of 100 MB holds over half a million routines. Sorting them through
// model indexes and variants, as QSortFilterProxyModel does, costs a virtual
// call and a pattern's fetch per comparison; this proxy sorts contiguous
// keys taken out once per sort, and filters by key with one test per
// branch instead of one text search per row; large sorts run on worker
// threads. The window opens in the order of coverage, then times seen, then
// steps, each highest first, then the first key's index and the routine's
// place in its list; ties in any other column keep that order.
class RoutinesProxy : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit RoutinesProxy(QObject* parent = nullptr);
    ~RoutinesProxy() override;

    // Must be a RoutinesModel (or null).
    void setSourceModel(QAbstractItemModel* sourceModel) override;
    RoutinesModel* routines() const { return mRoutines; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Coverage, highest first, until told otherwise.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return mSortColumn; }
    Qt::SortOrder sortOrder() const { return mSortOrder; }

    // Keeps the routines that pass through a key whose text contains text,
    // in any case; empty keeps all.
    void setKeyFilter(const QString& text);
    QString keyFilter() const { return mKeyFilter; }
    // Keeps the routines seen at least this many times.
    void setSeenAtLeast(qint64 times);
    qint64 seenAtLeast() const { return mSeenAtLeast; }

    // Row of the source row here, -1 when filtered out; and back.
    int rowOfSource(int sourceRow) const;
    int sourceRowAt(int row) const;

private:
    void sourceAboutToBeReset();
    void sourceReset();
    // After a reset of the source: the order of coverage and the per-row
    // figures the filter reads.
    void rebuild();
    void sortRows();
    void filterRows();
    void matchKeys();
    // Sorting or filtering again, with the views' persistent indexes (their
    // selection and current row) carried to where their rows went.
    template <typename Change> void relayout(Change change);

    RoutinesModel* mRoutines = nullptr;
    int mSortColumn;
    Qt::SortOrder mSortOrder = Qt::DescendingOrder;
    QString mKeyFilter;
    qint64 mSeenAtLeast = 1;

    std::vector<int> mByCoverage; // source rows in the order of coverage
    std::vector<int> mCoverageRank; // per source row, its place in mByCoverage
    std::vector<qint64> mSeen; // per source row
    std::vector<int> mSteps; // per source row
    std::vector<int> mKeyRank; // per branch, its place in the order of key texts
    std::vector<char> mKeyMatches; // per branch, whether its key passes the filter
    std::vector<int> mOrder; // every source row in the order of the sort column
    std::vector<int> mShown; // the rows of mOrder that the filter keeps
    std::vector<int> mShownAt; // per source row, its row in mShown or -1
};

} // namespace ui
