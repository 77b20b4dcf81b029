/*
 * Maps a gesture code to a fixed lowercase word; a code outside the four cases leaves the switch
 * and gives a null QString.
 */
#include "gesturename.h"

#include "domain/gesture.h"

namespace analyze {

QString gestureName(int gesture)
{
    switch (gesture) {
    case domain::GestureNone:
        return QStringLiteral("none");
    case domain::GestureDown:
        return QStringLiteral("down");
    case domain::GestureUp:
        return QStringLiteral("up");
    case domain::GestureMenu:
        return QStringLiteral("menu");
    }
    return QString();
}

} // namespace analyze
