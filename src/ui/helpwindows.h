#pragma once

#include "domain/nest.h"
#include "model/shared.h"

#include <QString>
#include <QWidget>

namespace ui {

class LeafView;
class Look;

// "How to Read the Map": a small map of made-up keys, drawn by the leaf
// view itself, whose names say what each thing on it means.
class LegendWindow : public QWidget
{
    Q_OBJECT

public:
    LegendWindow(const Look* look, QWidget* parent = nullptr);
    ~LegendWindow() override;

    LeafView* view() const { return mView; }

private:
    // The view is a child, deleted before these go.
    domain::Nest mNest;
    Shared mShared;
    LeafView* mView = nullptr;
};

// The texts of Help > Keys and Help > About Varnelle.
QString keysHelpText();
QString aboutText();

// A small window of rich text, for Keys and About; Escape closes it.
QWidget* makeTextWindow(const QString& title, const QString& text, QWidget* parent);

} // namespace ui
