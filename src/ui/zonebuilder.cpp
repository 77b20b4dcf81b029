/*
 * Fills a bar zone from the builder's own values, and refuses a null zone with false before
 * anything is written.
 */
#include "ui/zonebuilder.h"

#include "ui/look.h"

namespace ui {

bool LabelBuilder::build(BarView::Zone* zone, const Look*)
{
    if (!zone)
        return false;
    zone->mId = mId;
    zone->mText = mText;
    zone->mPlacement = mPlacement;
    zone->mEnabled = true;
    return true;
}

bool ButtonBuilder::build(BarView::Zone* zone, const Look*)
{
    if (!zone)
        return false;
    zone->mId = mId;
    zone->mPlacement = mPlacement;
    // Any other id leaves both icons as the zone had them, and the build still succeeds.
    if (mId == BarView::IdPrev) {
        zone->mIcon = Look::IconPrev;
        zone->mDisabledIcon = Look::IconPrevFaded;
    } else if (mId == BarView::IdNext) {
        zone->mIcon = Look::IconNext;
        zone->mDisabledIcon = Look::IconNextFaded;
    }
    return true;
}

} // namespace ui
