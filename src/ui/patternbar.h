#pragma once

#include "ui/navigationbar.h"

namespace ui {

class Look;
class Shared;

// The lower navigation bar: which of the focus branch's patterns is on show,
// how often it was seen relative to the most frequent pattern, and buttons
// that step through the patterns.
class PatternBar : public NavigationBar
{
public:
    PatternBar(const Look* look, Shared* shared);

    void selectionChanged(quint64 mask) override;
    // Label and buttons from the shared state as it is, as after a load.
    void refresh();

private:
    void step(int delta) override;
};

} // namespace ui
