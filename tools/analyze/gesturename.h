#pragma once

#include <QString>

namespace analyze {

// "none", "down", "up" or "menu"; a null string for any other code.
QString gestureName(int gesture);

} // namespace analyze
