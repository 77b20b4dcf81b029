#pragma once

#include "ui/barview.h"

namespace ui {

class Look;
class Shared;

// What the leaf bar and the pattern bar have in common: a stretching label
// and a previous and a next button at the right end, both faded until the
// first refresh, and buttons that step by one.
class NavigationBar : public BarView
{
protected:
    NavigationBar(const Look* look, Shared* shared, int edgeFlags);

    void zoneClicked(Zone* zone) override;
    virtual void step(int delta) = 0;

    Shared* mShared; // not owned
};

} // namespace ui
