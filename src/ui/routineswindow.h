#pragma once

#include <QWidget>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QModelIndex;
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
class RoutinesProxy;
class Shared;

// The routines found in the log on show in a table, over the main window
// and beside it, with the chosen one's variants and occurrences: choosing a
// row selects the routine's keys and draws it over the map. The "Seen at
// least" box keeps out the routines seen fewer times, and is shared's
// threshold, which also thins the leaf view.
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
    // The routines found in the nest on show (not owned; null for none);
    // read again at each nestChanged.
    void setDiscovery(const discovery::Discovery* found);
    // While finding, the routines of the nest on show are not known yet:
    // none is listed and the window says they are being found.
    void setFinding(bool finding);
    bool isFinding() const { return mFinding; }

    QTableView* table() const { return mTable; }
    QLineEdit* filterField() const { return mFilter; }
    QSpinBox* seenAtLeastBox() const { return mSeenAtLeast; }
    FoundRoutinesModel* model() const { return mModel; }
    RoutinesProxy* proxy() const { return mProxy; }
    // The chosen routine's variants and occurrences.
    QTreeWidget* details() const { return mDetails; }
    QLabel* statusLine() const { return mStatus; }

    QSize sizeHint() const override;

public slots:
    void selectionChanged(quint64 mask);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The parts, built and wired once.
    QBoxLayout* makeControls();
    void setUpTable();
    void setUpDetails();
    void connectParts();
    void rebuild();
    // The user chose the routine at sourceRow of the model.
    void routineChosen(int sourceRow);
    void showDetails(int sourceRow);
    // Chooses the row of the chosen routine again once the filter shows it.
    void followChosen();

    const domain::Nest* mNest;
    Shared* mShared;
    const discovery::Discovery* mDiscovery = nullptr;
    FoundRoutinesModel* mModel;
    RoutinesProxy* mProxy;
    QLineEdit* mFilter;
    QSpinBox* mSeenAtLeast;
    QTableView* mTable;
    QTreeWidget* mDetails;
    QLabel* mStatus;
    int mChosen = -1; // source row of the routine chosen, drawn over the map
    bool mFinding = false;
    bool mStale = true;
    // Set while the table is made to follow the chosen routine, so that its
    // own change of row is not taken for the user's choice.
    bool mFollowing = false;
    bool mChoosing = false; // shared is being told of the user's choice
};

} // namespace ui
