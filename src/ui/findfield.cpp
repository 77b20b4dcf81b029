/*
 * Turns Escape into closeRequested and accepts the event, so it doesn't travel on to a parent view
 * whose own Escape clears the selection.
 */
#include "ui/findfield.h"

#include <QKeyEvent>

namespace ui {

FindField::FindField(QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("find"));
    setPlaceholderText(tr("Find keys"));
    setClearButtonEnabled(true);
}

void FindField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace ui
