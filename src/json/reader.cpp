/*
 * Gives the callbacks empty bodies and flatArrays() a false answer: a reader that does not opt in
 * gets arrays as separate calls, so the empty flatEvent() loses nothing.
 */
#include "json/reader.h"

namespace json {

void Reader::beginObject(Stack&, const QString&)
{
}
void Reader::endObject(Stack&)
{
}
void Reader::beginArray(Stack&, const QString&)
{
}
void Reader::endArray(Stack&)
{
}
void Reader::stringValue(Stack&, const QString&, const QString&)
{
}
void Reader::numberValue(Stack&, const QString&, double)
{
}
void Reader::released()
{
}
bool Reader::flatArrays() const
{
    return false;
}
void Reader::flatEvent(Stack&, const QString&, double, const QString&, double, double)
{
}
void Reader::mark(int)
{
}

} // namespace json
