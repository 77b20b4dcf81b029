#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QModelIndex;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;
class QTreeWidget;

namespace discovery {
struct Discovery;
}

namespace domain {
class Nest;
}

namespace ui {

class FoundRoutinesModel;
class RoutinesModel;
class RoutinesProxy;
class Shared;

// The routines of the nest on show in a table, over the main window and
// beside it: choosing a row shows its routine in every view, and the row of
// the routine on show is chosen when it is not filtered out. The "Seen at
// least" box is shared's threshold, which also thins the leaf view.
class RoutinesWindow : public QWidget
{
    Q_OBJECT

public:
    // nest is the window's copy of the nest on show; neither is owned.
    RoutinesWindow(const domain::Nest* nest, Shared* shared, QWidget* parent = nullptr);
    ~RoutinesWindow() override;

    // After each load: the table shows the new nest, now when shown and
    // otherwise when it is next shown.
    void nestChanged();
    // The routines discovery found in the nest on show (not owned; null for
    // none), listed above the patterns; read again at each nestChanged.
    void setDiscovery(const discovery::Discovery* found);
    // While finding, the routines of the nest on show are not known yet:
    // none is listed and the window says they are being found.
    void setFinding(bool finding);
    bool isFinding() const { return mFinding; }
    QLabel* statusLine() const { return mStatus; }

    QTableView* table() const { return mTable; }
    QLineEdit* filterField() const { return mFilter; }
    QSpinBox* seenAtLeastBox() const { return mSeenAtLeast; }
    RoutinesModel* model() const { return mModel; }
    RoutinesProxy* proxy() const { return mProxy; }
    QTableView* foundTable() const { return mFound; }
    QSortFilterProxyModel* foundProxy() const { return mFoundProxy; }
    // The chosen found routine's variants and occurrences.
    QTreeWidget* details() const { return mDetails; }

    QSize sizeHint() const override;

public slots:
    void selectionChanged(quint64 mask);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void rowChosen(const QModelIndex& current);
    // Chooses the row of shared's routine on show, or none.
    void showShared();
    // Selects the keys of the found routine at row of the found table, and
    // shows its variants and occurrences.
    void foundChosen(int row);

    const domain::Nest* mNest;
    Shared* mShared;
    RoutinesModel* mModel;
    RoutinesProxy* mProxy;
    QLineEdit* mFilter;
    QSpinBox* mSeenAtLeast;
    QTableView* mTable;
    const discovery::Discovery* mDiscovery = nullptr;
    FoundRoutinesModel* mFoundModel;
    QSortFilterProxyModel* mFoundProxy;
    QTableView* mFound;
    QTreeWidget* mDetails;
    QLabel* mStatus;
    bool mFinding = false;
    bool mStale = true;
    // Set while the table is made to follow shared, so that its own change
    // of row is not taken for the user's choice.
    bool mFollowing = false;
};

} // namespace ui
