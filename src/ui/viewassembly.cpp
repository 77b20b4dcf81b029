/*
 * Builds the main window's views, hangs them in the splitter and rebuilds the leaves after a load.
 * The views are linked through shared's change signal alone, and a load emits none, so the second
 * rebuildLeaves refreshes each view itself.
 */
#include "ui/viewassembly.h"

#include "domain/nest.h"
#include "model/leafbuilder.h"
#include "model/leaflayout.h"
#include "model/shared.h"
#include "ui/leafbar.h"
#include "ui/leafview.h"
#include "ui/patternbar.h"
#include "ui/selectionview.h"

#include <QBoxLayout>
#include <QSplitter>
#include <QWidget>

namespace ui {

const char* const WindowStyleSheet = "background-color: rgb(255, 255, 255);";
const char* const PanelStyleSheet = "background-color: rgb(200, 200, 200);";

AssembledViews assembleViews(const Look* look, Shared* shared, QSplitter* splitter)
{
    AssembledViews views;
    views.mSelectionView = new SelectionView(look, shared, nullptr);
    views.mLeafView = new LeafView(look, shared, nullptr);

    views.mPanel = new QWidget(nullptr);
    QBoxLayout* column = new QBoxLayout(QBoxLayout::TopToBottom, nullptr);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    views.mLeafBar = new LeafBar(look, shared);
    views.mPatternBar = new PatternBar(look, shared);
    column->addWidget(views.mLeafBar, 0);
    column->addWidget(views.mPatternBar, 0);
    column->addWidget(views.mSelectionView, 0);
    // The bars and the strip were made without a parent; setting the layout makes them children of
    // the panel, which the splitter then owns.
    views.mPanel->setLayout(column);
    views.mPanel->setStyleSheet(PanelStyleSheet);
    views.mPanel->setAutoFillBackground(true);
    splitter->addWidget(views.mPanel);

    // Views never call each other; each hears of a change from shared alone.
    QObject::connect(
        shared, &Shared::onSelectionChanged, views.mSelectionView, &SelectionView::selectionChanged);
    QObject::connect(shared, &Shared::onSelectionChanged, views.mLeafBar, &LeafBar::selectionChanged);
    QObject::connect(shared, &Shared::onSelectionChanged, views.mPatternBar, &PatternBar::selectionChanged);

    splitter->addWidget(views.mLeafView);
    // Connected last, so on a single thread its slot runs after those of the strip and the bars.
    QObject::connect(shared, &Shared::onSelectionChanged, views.mLeafView, &LeafView::selectionChanged);
    return views;
}

void rebuildLeaves(const domain::Nest& nest, Shared& shared, LeafView* leafView)
{
    // Each of the three steps works on the list as the one before it left it, and all are done
    // before a view is told to look again.
    LeafBuilder(&shared.leaves()).build(nest);
    LeafLayout(&shared.leaves()).normalize();
    shared.leaves().indexBranches();
    if (leafView)
        leafView->markStale();
}

void rebuildLeaves(const domain::Nest& nest, Shared& shared, const AssembledViews& views)
{
    // The call marks the leaf view stale but asks for no repaint; that comes last, below.
    rebuildLeaves(nest, shared, views.mLeafView);
    // A load emits no change, so the bars would keep the old log's labels
    // until the selection next changed.
    if (views.mLeafBar)
        views.mLeafBar->refresh();
    // Views are checked one by one, so a partly filled AssembledViews is accepted.
    if (views.mPatternBar)
        views.mPatternBar->refresh();
    if (views.mSelectionView)
        views.mSelectionView->update();
    if (views.mLeafView)
        views.mLeafView->update();
}

} // namespace ui
