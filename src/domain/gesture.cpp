/*
 * Turns a gesture code into its fixed lower-case word.
 */
#include "domain/gesture.h"

namespace domain {

QString gestureName(int gesture)
{
    switch (gesture) {
    case GestureNone:
        return QStringLiteral("none");
    case GestureDown:
        return QStringLiteral("down");
    case GestureUp:
        return QStringLiteral("up");
    case GestureMenu:
        return QStringLiteral("menu");
    }
    // Codes outside the enum, such as 0, end up here.
    return QString();
}

} // namespace domain
