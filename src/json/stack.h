#pragma once

namespace json {

class Reader;

// The parser's face towards consumers.
class Stack
{
public:
    virtual ~Stack() = default;
    // Makes reader current until the frame it pushes is popped. Call only
    // from beginObject or beginArray. Ownership stays with the caller.
    virtual bool pushReader(Reader* reader) = 0;
    // Scalar array elements reported while the top frame has been on top.
    virtual int valueCount() = 0;
};

} // namespace json
