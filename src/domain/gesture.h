#pragma once

#include <QString>

namespace domain {

// What an event did. The value is stored as a plain int in branches; 0 is
// never used.
enum Gesture : int {
    GestureNone = -1,
    GestureDown = 1,
    GestureUp = 2,
    GestureMenu = 3,
};

// "none", "down", "up" or "menu"; a null string for any other code.
QString gestureName(int gesture);

} // namespace domain
