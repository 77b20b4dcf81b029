#pragma once

#include <QString>

namespace domain {
class Nest;
}

namespace analyze {

// The key of the branch at index as domain::printableKey gives it, or "#index" for a
// slot without a key.
QString printableStep(const domain::Nest& nest, int index);

// The same without the escapes, for outputs that quote their fields.
QString plainStep(const domain::Nest& nest, int index);

} // namespace analyze
