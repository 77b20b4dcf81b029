#pragma once

#include <QString>

namespace domain {
class Nest;
}

namespace analyze {

enum class LoadResult {
    Loaded, // the file opened; the nest holds whatever its text gave
    CannotOpen, // the file did not open; error says why
    Failed, // the analysis ran out of memory or met another fault; error says what
};

// Reads a log by the viewer's road: the file opened read-only, one parser
// driving a trace reader over the cycle search into nest. The nest is
// cleared first.
LoadResult loadNest(const QString& path, domain::Nest& nest, QString* error = nullptr);

} // namespace analyze
