#pragma once

class QSplitter;
class QWidget;

namespace domain {
class Nest;
}

namespace ui {

class LeafBar;
class LeafView;
class Look;
class PatternBar;
class SelectionView;
class Shared;

// The style of the main window, which its views inherit.
extern const char* const WindowStyleSheet;
// The grey of the left panel behind the bars and the strip.
extern const char* const PanelStyleSheet;

// The views of the main window. They belong to the Qt widget tree of the
// splitter they were added to; these are plain pointers into it.
struct AssembledViews
{
    SelectionView* mSelectionView = nullptr;
    LeafView* mLeafView = nullptr;
    LeafBar* mLeafBar = nullptr;
    PatternBar* mPatternBar = nullptr;
    QWidget* mPanel = nullptr; // leaf bar, pattern bar and strip, top to bottom
};

// Creates the views over look and shared, puts the left panel and the leaf
// view into splitter as its first and second widget, and connects every
// view to shared's change signal: strip, leaf bar, pattern bar, leaf view.
// The leaf view's requestLoad is left for the caller to connect.
AssembledViews assembleViews(const Look* look, Shared* shared, QSplitter* splitter);

// After a load: shared's leaves rebuilt from nest and normalised, and the
// leaf view (when there is one) told to lay them out again. The selection
// and the pattern index stay; nothing is emitted.
void rebuildLeaves(const domain::Nest& nest, Shared& shared, LeafView* leafView);

// The same, and then every view shows the new leaves at once: the bars
// recompute their labels and buttons, the strip and the leaf view repaint.
void rebuildLeaves(const domain::Nest& nest, Shared& shared, const AssembledViews& views);

} // namespace ui
