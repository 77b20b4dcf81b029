#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace domain {
class Nest;
}

namespace analyze {

// "none", "down", "up" or "menu"; any other code as its number.
QJsonValue gestureValue(int gesture);

// {"file": file, "branches": [...]}: every slot of the nest in index order,
// empty ones too, with key, gesture, rect, rank, weight and patterns.
QJsonObject nestToJson(const QString& file, const domain::Nest& nest);

} // namespace analyze
