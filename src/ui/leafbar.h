#pragma once

#include "ui/navigationbar.h"

namespace ui {

class Look;
class Shared;

// The upper navigation bar: which of the selected leaves has the focus, and
// buttons that move the focus along the selection.
class LeafBar : public NavigationBar
{
public:
    LeafBar(const Look* look, Shared* shared);

    void selectionChanged(quint64 mask) override;
    // Label and buttons from the shared state as it is, as after a load.
    void refresh();

private:
    void step(int delta) override;
};

} // namespace ui
