#pragma once

#include <QString>
#include <QtGlobal>

namespace domain {
class Nest;
}

namespace analyze {

class JsonStream;

// Where a read stopped before the end of its text, 1-based.
struct StopPlace
{
    qint64 mLine = 0;
    qint64 mColumn = 0;
};

// {"branches": [...], "file": file, "stopped": {"line": L, "column": C}}:
// every slot of the nest in index order, empty ones too, with gesture,
// index, key, patterns, rank, rect and weight. "stopped" only when stopped
// is given. Members go out sorted by name, as Qt's own documents have them.
void writeNestJson(
    JsonStream& json, const QString& file, const domain::Nest& nest, const StopPlace* stopped = nullptr);

} // namespace analyze
