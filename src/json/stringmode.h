#pragma once

namespace json {

// How the parser reads a string. Raw: no escapes, the first quote after the
// opening one closes the string. Escaped: JSON's escapes are decoded.
enum class StringMode {
    Raw,
    Escaped,
    // Raw up to a place in the text, escaped from there (Parser::setEscapesFrom):
    // a log whose writer began to escape partway.
    Mixed,
};

} // namespace json
