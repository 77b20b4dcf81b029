#pragma once

#include <QString>

namespace domain {
class Nest;
}

namespace analyze {

// A key on one line: newline, tab, backslash, the quote and the other control
// characters (and U+2028, U+2029) become escapes, so that a listing keeps one
// item per line and a quoted key ends at its own closing quote.
QString printableKey(const QString& key);

// The key of the branch at index as printableKey gives it, or "#index" for a
// slot without a key.
QString printableStep(const domain::Nest& nest, int index);

// The same without the escapes, for outputs that quote their fields.
QString plainStep(const domain::Nest& nest, int index);

} // namespace analyze
