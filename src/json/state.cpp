#include "json/state.h"

namespace json {

State* StateFactory::create()
{
    return new State;
}

void StateFactory::destroy(State* state)
{
    delete state;
}

// The push that takes a frame sets all of its fields.
void StateFactory::reset(State*)
{
}

void StateFactory::copy(State* dst, State* src)
{
    if (dst && src)
        *dst = *src;
}

StateFactory& StateFactory::instance()
{
    static StateFactory factory;
    return factory;
}

} // namespace json
