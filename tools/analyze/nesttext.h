#pragma once

namespace domain {
class Nest;
}

namespace analyze {

class OutputStream;

// The nest for a person, written as it goes: one line per slot (index, key, gesture, rectangle, rank) and
// under it one line per pattern, its count and the keys of its steps joined by " > ".
void writeNestText(OutputStream& out, const domain::Nest& nest);

} // namespace analyze
