#pragma once

#include <QHelpEvent>
#include <QString>
#include <QToolTip>
#include <QWidget>

namespace ui {

// Shows text as widget's tooltip where the help event asks for one, or hides
// the tooltip on show when there is nothing to say there.
inline void showToolTip(QWidget* widget, const QHelpEvent* help, const QString& text)
{
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, widget);
}

} // namespace ui
