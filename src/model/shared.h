#pragma once

#include "model/leaflist.h"
#include "model/selection.h"

#include <QObject>

#include <vector>

namespace domain {
class Pattern;
}

namespace ui {

// Bits of the change mask that Shared::onSelectionChanged carries.
enum ChangeMask : quint64 {
    SelectionChanged = 1, // the focus or the selected indices changed
    PatternChanged = 2, // the pattern index changed (every selection change resets it)
    SeenAtLeastChanged = 4, // the threshold below which routines are left out of the drawing
    RoutinePathChanged = 8, // the found routine drawn over the map changed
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
    static constexpr quint64 SeenAtLeastChanged = ui::SeenAtLeastChanged;
    static constexpr quint64 RoutinePathChanged = ui::RoutinePathChanged;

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

    // Routines seen fewer times are left out of the leaf view's grey curves;
    // 1, where nothing is left out, at start. Values below 1 count as 1.
    // A change emits SeenAtLeastChanged; it is never stored between runs.
    int seenAtLeast() const { return mSeenAtLeast; }
    void setSeenAtLeast(int times);

    // "down" and "menu" events of the recordings searched in the log on
    // show, the denominator of a routine's coverage. Set with each load.
    qint64 searchedEvents() const { return mSearchedEvents; }
    void setSearchedEvents(qint64 events) { mSearchedEvents = events; }
    // The keys (branch indices) of a found routine, first to last, that the
    // leaf view draws as a numbered path; empty for none. A change of the
    // selection drops it.
    const std::vector<int>& routinePath() const { return mRoutinePath; }
    void setRoutinePath(const std::vector<int>& path);
    // The steps of the navigation bars' arrows, shared with the leaf view's
    // keys. Moves the focus delta places along the selected indices,
    // clamped to their ends; nothing without a focus branch or with one
    // index at most.
    void stepFocus(int delta);
    // Moves the pattern index delta places, clamped to the focus branch's
    // patterns, and on past those seen fewer than seenAtLeast() times, which
    // the drawing leaves out; nothing without a focus branch or patterns,
    // or when no pattern that way is drawn.
    void stepPattern(int delta);
    // Whether the focus branch's pattern at index is seen often enough to
    // be drawn; false outside its patterns.
    bool patternKept(int index) const;
    // The nearest index from from (not from itself) in the direction of
    // step (-1 or +1) whose pattern is kept; -1 when there is none.
    int keptPatternFrom(int from, int step) const;

signals:
    void onSelectionChanged(quint64 mask);

private:
    // Declared so that the selection goes before the leaves.
    LeafList mLeaves;
    Selection mSelection;
    int mPatternIndex = 0;
    int mSeenAtLeast = 1;
    qint64 mSearchedEvents = 0;
    std::vector<int> mRoutinePath;
};

} // namespace ui
