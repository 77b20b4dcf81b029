// Feeds arbitrary bytes down the road a log takes in the viewer: read from a
// device and decoded as the loader reads it, parsed into the trace reader
// over the cycle search, copied out as the window takes a result, and turned
// into leaves laid out on a fixed area. Aborts when something comes out that
// the views could not draw or that points outside the nest.

#include "domain/logloader.h"
#include "domain/nest.h"
#include "domain/pattern.h"
#include "ui/leafbuilder.h"
#include "ui/leaflayout.h"
#include "ui/leaflist.h"

#include <QBuffer>
#include <QByteArray>
#include <QRectF>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// One of each lives as long as the process, as the loader keeps its reader,
// analysis and recycled nest from one load to the next.
struct Road
{
    domain::LogLoader loader;
    domain::Nest loaded;
    domain::Nest shown;
    ui::LeafList leaves;
};

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_readlog: %s\n", what);
    std::abort();
}

bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

void checkNest(const domain::Nest& nest)
{
    const int count = nest.count();
    for (int i = 0; i < count; ++i) {
        const domain::Branch* branch = nest.branch(i);
        if (!branch)
            continue;
        for (const domain::Pattern& pattern : branch->patterns()) {
            if (pattern.mCount < 0)
                fail("negative pattern count");
            for (const int step : pattern.steps()) {
                if (step < 0 || step >= count)
                    fail("pattern step outside the nest");
            }
        }
    }
}

void checkLeaves(const ui::LeafList& leaves, int branchCount)
{
    for (auto* node = leaves.firstNode(); node; node = node->next) {
        const ui::Leaf* leaf = node->item;
        if (!leaf)
            fail("null leaf");
        if (leaf->mIndex < 0 || leaf->mIndex >= branchCount)
            fail("leaf index outside the nest");
        if (!finite(leaf->mNorm))
            fail("normalised leaf position not finite");
        if (!finite(leaf->mLoc))
            fail("leaf position not finite");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Road* road = new Road;

    // The loader reads a device; a buffer over the bytes takes the file's place.
    QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer device(&bytes);
    if (!device.open(QIODevice::ReadOnly))
        fail("buffer does not open");

    road->loader.load(&device, road->loaded);
    checkNest(road->loaded);

    if (!road->shown.assign(road->loaded))
        return 0;
    checkNest(road->shown);

    ui::LeafBuilder(&road->leaves).build(road->shown);
    ui::LeafLayout layout(&road->leaves);
    layout.normalize();
    layout.place(QRectF(12, 8, 776, 24), QRectF(12, 40, 776, 548));
    checkLeaves(road->leaves, road->shown.count());
    // A view squeezed to nothing must place them somewhere drawable too.
    layout.place(QRectF(0, 0, 0, 0), QRectF(0, 0, 0, 0));
    checkLeaves(road->leaves, road->shown.count());
    return 0;
}
