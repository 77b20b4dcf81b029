#pragma once

#include <QWidget>

class QLineEdit;
class QModelIndex;
class QSpinBox;
class QTableView;

namespace domain {
class Nest;
}

namespace ui {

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

    QTableView* table() const { return mTable; }
    QLineEdit* filterField() const { return mFilter; }
    QSpinBox* seenAtLeastBox() const { return mSeenAtLeast; }
    RoutinesModel* model() const { return mModel; }
    RoutinesProxy* proxy() const { return mProxy; }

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

    const domain::Nest* mNest;
    Shared* mShared;
    RoutinesModel* mModel;
    RoutinesProxy* mProxy;
    QLineEdit* mFilter;
    QSpinBox* mSeenAtLeast;
    QTableView* mTable;
    bool mStale = true;
    // Set while the table is made to follow shared, so that its own change
    // of row is not taken for the user's choice.
    bool mFollowing = false;
};

} // namespace ui
