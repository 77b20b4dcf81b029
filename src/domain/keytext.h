#pragma once

#include <QString>

namespace domain {

// A key on one line: newline, tab, backslash, the quote and the other control
// characters (and U+2028, U+2029) become escapes, so that a listing keeps one
// item per line and a quoted key ends at its own closing quote.
QString printableKey(const QString& key);

} // namespace domain
