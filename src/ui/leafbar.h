#pragma once

#include "ui/barview.h"

namespace ui {

class Look;
class Shared;

// The upper navigation bar: which of the selected leaves has the focus, and
// buttons that move the focus along the selection.
class LeafBar : public BarView
{
public:
    LeafBar(const Look* look, Shared* shared);

    void selectionChanged(quint64 mask) override;

protected:
    void zoneClicked(Zone* zone) override;

private:
    void refresh();
    void step(int delta);

    Shared* mShared; // not owned
};

} // namespace ui
