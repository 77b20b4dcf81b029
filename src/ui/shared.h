#pragma once

#include "ui/leaflist.h"
#include "ui/selection.h"

#include <QObject>

namespace domain {
class Pattern;
}

namespace ui {

// Bits of the change mask that Shared::onSelectionChanged carries.
enum ChangeMask : quint64 {
    SelectionChanged = 1, // the focus or the selected indices changed
    PatternChanged = 2, // the pattern index changed (every selection change resets it)
};

// The presentation state all views share: the leaves of the nest on show,
// the selection and the pattern shown for the focus leaf. Views change it
// only through setSelection and setPatternIndex and hear of every change
// through onSelectionChanged.
class Shared : public QObject
{
    Q_OBJECT

public:
    static constexpr quint64 SelectionChanged = ui::SelectionChanged;
    static constexpr quint64 PatternChanged = ui::PatternChanged;

    explicit Shared(QObject* parent = nullptr);
    ~Shared() override;

    LeafList& leaves() { return mLeaves; }
    const LeafList& leaves() const { return mLeaves; }
    const Selection& selection() const { return mSelection; }
    int patternIndex() const { return mPatternIndex; }
    // The pattern at patternIndex() of the focus leaf's branch (branchOf the
    // focus); null without one or when the index is outside its patterns.
    const domain::Pattern* shownPattern() const;

    // No range check: callers clamp to the focus branch's pattern count.
    void setPatternIndex(int index);
    void setSelection(const Selection& selection);

    // The steps of the navigation bars' arrows, shared with the leaf view's
    // keys. Moves the focus delta places along the selected indices,
    // clamped to their ends; nothing without a focus branch or with one
    // index at most.
    void stepFocus(int delta);
    // Moves the pattern index delta places, clamped to the focus branch's
    // patterns; nothing without a focus branch or patterns.
    void stepPattern(int delta);

signals:
    void onSelectionChanged(quint64 mask);

private:
    // Declared so that the selection goes before the leaves.
    LeafList mLeaves;
    Selection mSelection;
    int mPatternIndex = 0;
};

} // namespace ui
