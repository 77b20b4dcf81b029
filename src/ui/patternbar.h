#pragma once

#include "ui/barview.h"

namespace ui {

class Look;
class Shared;

// The lower navigation bar: which of the focus branch's patterns is on show,
// how often it was seen relative to the most frequent pattern, and buttons
// that step through the patterns.
class PatternBar : public BarView
{
public:
    PatternBar(const Look* look, Shared* shared);

    void selectionChanged(quint64 mask) override;

protected:
    void zoneClicked(Zone* zone) override;

private:
    void refresh();
    void step(int delta);

    Shared* mShared; // not owned
};

} // namespace ui
