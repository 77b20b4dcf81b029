/*
 * Builds a bar of three zones, a label and two buttons, and turns a click on either button into a
 * call of step, which the derived bar defines.
 */
#include "ui/navigationbar.h"

#include "ui/zonebuilder.h"

namespace ui {

NavigationBar::NavigationBar(const Look* look, Shared* shared, int edgeFlags)
    : BarView(look, nullptr)
    , mShared(shared)
{
    LabelBuilder label(IdLabel, QString(""), PlaceLeft | PlaceRight);
    addZone(label);
    ButtonBuilder prev(IdPrev, PlaceRight);
    addZone(prev);
    ButtonBuilder next(IdNext, PlaceRight);
    addZone(next);
    setZoneEnabled(IdPrev, false);
    setZoneEnabled(IdNext, false);
    setEdgeFlags(edgeFlags);
}

void NavigationBar::zoneClicked(Zone* zone)
{
    // A click may come without a zone; one on the label matches neither id below.
    if (!zone)
        return;
    // Faded buttons are clicked too; at either end the step changes nothing.
    if (zone->mId == IdPrev)
        step(-1);
    else if (zone->mId == IdNext)
        step(+1);
}

} // namespace ui
