#pragma once

#include "domain/nest.h"
#include "ui/loadthread.h"
#include "ui/look.h"
#include "ui/shared.h"

#include <QMainWindow>
#include <QUrl>

namespace ui {

class LeafView;
class RoutinesWindow;
class SelectionView;

// The main window. It owns the loader and its own copy of the nest on show,
// hands load requests to the loader and takes finished loads in.
class Win : public QMainWindow
{
    Q_OBJECT

public:
    explicit Win(QWidget* parent = nullptr);
    ~Win() override;

private slots:
    void requestLoad(const QUrl& url);
    void loadFinished();
    void requestOpenDialog();
    void selectByRank();

private:
    void createMenus();

    // The order matters: the loader is declared last so that it goes first
    // and its worker has stopped before anything it could reach is destroyed.
    Look mLook;
    domain::Nest mNest;
    Shared mShared;
    SelectionView* mSelectionView = nullptr;
    LeafView* mLeafView = nullptr;
    RoutinesWindow* mRoutinesWindow = nullptr; // made when first asked for; a child
    LoadThread mLoadThread;
};

} // namespace ui
