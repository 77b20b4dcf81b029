#pragma once

#include "collections/managedlist.h"

namespace json {

class Reader;

// One frame of the parse stack. The kind values double as bit flags: a
// closing bracket pops until it has popped a frame sharing a bit with its own
// kind, so a reader frame never stops it.
struct State
{
    enum Kind { KindReader = 0, KindObject = 1, KindArray = 2 };

    Reader* mReader = nullptr; // null in a container frame
    int mKind = KindReader;
    int mCount = 0; // array values reported while this frame was on top
};

// Makes and frees parse frames. Stateless, so one instance serves every
// parser on every thread.
class StateFactory : public ManagedFactory<State*>
{
public:
    StateFactory()
        : ManagedFactory<State*>(false)
    {
    }

    State* nullValue() override { return nullptr; }
    State* create() override;
    void destroy(State* state) override;
    void reset(State* state) override;
    void copy(State* dst, State* src) override;

    static StateFactory& instance();
};

} // namespace json
