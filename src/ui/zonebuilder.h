#pragma once

// Fillers for bar zones: small value objects made on the stack, handed to
// BarView::addZone and dropped.

#include "ui/barview.h"

#include <QString>

namespace ui {

class Look;

class ZoneBuilder
{
public:
    virtual ~ZoneBuilder() = default;
    // Fills a freshly reset zone; false when there was nothing to fill.
    virtual bool build(BarView::Zone* zone, const Look* look) = 0;
};

// A line of text; enabled from the start.
class LabelBuilder : public ZoneBuilder
{
public:
    LabelBuilder(int id, const QString& text, int placement)
        : mId(id)
        , mText(text)
        , mPlacement(placement)
    {
    }
    bool build(BarView::Zone* zone, const Look* look) override;

    int mId;
    QString mText;
    int mPlacement;
};

// A previous or next button with its normal and faded icon. The enabled
// flag is left to the bar.
class ButtonBuilder : public ZoneBuilder
{
public:
    ButtonBuilder(int id, int placement)
        : mId(id)
        , mPlacement(placement)
    {
    }
    bool build(BarView::Zone* zone, const Look* look) override;

    int mId;
    int mPlacement;
};

} // namespace ui
