#pragma once

#include <QString>

namespace json {

class Stack;

// What the parser reports, as calls. Every callback does nothing by default,
// so a consumer overrides only what it needs. Key and value references are
// valid only during the call: some are views into the document text, and a
// plain QString copy of a view is still a view. A reader that keeps a string
// makes a deep copy, e.g. QString(key.constData(), key.size()).
class Reader
{
public:
    virtual ~Reader() = default;
    virtual void beginObject(Stack& stack, const QString& key);
    virtual void endObject(Stack& stack);
    virtual void beginArray(Stack& stack, const QString& key);
    virtual void endArray(Stack& stack);
    virtual void stringValue(Stack& stack, const QString& key, const QString& value);
    virtual void numberValue(Stack& stack, const QString& key, double value);
    virtual void released();

    // Opting in lets the parser hand an array of the plain shape
    // [number, "text", number, number] (whitespace between, a text without
    // escapes, numbers as plain decimals) in one flatEvent call in place of
    // beginArray, the four values and endArray. The reader must then make of
    // flatEvent what it makes of those calls, as if it had taken the array
    // over or not, as it likes; valueCount() is its parent's, and it must not
    // push a reader. Asked at each array that opens.
    virtual bool flatArrays() const;
    virtual void flatEvent(
        Stack& stack, const QString& arrayKey, double n0, const QString& text, double n1, double n2);
    // The parser kept a checkpoint at the { of the top-level object being
    // read (Parser::setCheckpoints), inside which objectsOpen objects are
    // open now: the reader may keep what it had there.
    virtual void mark(int objectsOpen);
};

} // namespace json
