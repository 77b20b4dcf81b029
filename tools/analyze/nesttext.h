#pragma once

#include "json/stringmode.h"

namespace domain {
class Nest;
}

namespace analyze {

class OutputStream;

// "raw", "escaped" or "mixed".
const char* stringModeName(json::StringMode mode);

// The nest for a person, written as it goes: a first line "strings: raw" (or
// "strings: escaped", "strings: mixed") saying how the log's strings were read, then one line
// per slot (index, key, gesture, rectangle, rank) and under it one line per
// pattern, its count and the keys of its steps joined by " > ".
void writeNestText(OutputStream& out, const domain::Nest& nest, json::StringMode mode);

} // namespace analyze
