/*
 * Makes, resets and frees the load records of the request lists through one factory shared by the
 * whole process.
 */
#include "ui/uiloadthreadio.h"

#include <atomic>
#include <cassert>
#include <exception>
#include <new>

namespace ui {

namespace {
LoadIoList::Factory theFactory;
// Atomic, so that records made on several threads at once are all counted.
std::atomic<int> theCreatedCount{0};
} // namespace

void LoadIo::reset()
{
    mUrl = QUrl();
    mNest.clear();
    mReport = domain::LoadReport();
    mTraces.clear();
    mSerial = 0;
}

LoadIo* LoadIoList::Factory::create()
{
    LoadIo* io = new (std::nothrow) LoadIo;
    // The nothrow form gives null when memory runs out; the count below then stays unchanged.
    if (!io)
        throw std::exception();
    ++theCreatedCount;
    return io;
}

void LoadIoList::Factory::destroy(LoadIo* item)
{
    delete item;
}

void LoadIoList::Factory::reset(LoadIo* item)
{
    if (item)
        item->reset();
}

void LoadIoList::Factory::copy(LoadIo*, LoadIo*)
{
    assert(false);
}

int LoadIoList::Factory::createdCount()
{
    return theCreatedCount;
}

LoadIoList::Factory& LoadIoList::factory()
{
    return theFactory;
}

LoadIoList::LoadIoList()
    : ManagedList<LoadIo*>(theFactory)
{
}

} // namespace ui
