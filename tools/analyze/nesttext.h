#pragma once

#include <QString>

namespace domain {
class Nest;
}

namespace analyze {

// The nest for a person: one line per slot (index, key, gesture, rectangle,
// rank) and under it one line per pattern, its count and the keys of its
// steps joined by " > ". Ends with a newline unless the nest is empty.
QString nestToText(const domain::Nest& nest);

} // namespace analyze
