#include "model/segmentcounts.h"

#include "model/leaflist.h"
#include "model/leafviewgeometry.h"

#include <algorithm>

namespace ui {

namespace {

// Above this many slots the dense segment table would pass 4 MB.
constexpr int DenseSlotLimit = 1024;

} // namespace

void LeafSlots::clear()
{
    mDense.clear();
    mSparse.clear();
    mLeaves.clear();
}

void LeafSlots::build(const LeafList& leaves)
{
    clear();
    int count = 0;
    int maxIndex = -1;
    for (auto* node = leaves.firstNode(); node; node = node->next) {
        ++count;
        if (node->item && node->item->mIndex > maxIndex)
            maxIndex = node->item->mIndex;
    }
    // Leaves built from a nest carry the indices 0 .. n - 1; anything far
    // beyond that goes to the hash instead of a mostly empty table.
    const long long denseLimit = 4LL * count + 64;
    const int denseSize = static_cast<int>(std::min<long long>(maxIndex + 1LL, denseLimit));
    mDense.assign(static_cast<size_t>(std::max(denseSize, 0)), -2);

    // -2: index not met yet; -1: met, but its first leaf cannot be drawn.
    for (auto* node = leaves.firstNode(); node; node = node->next) {
        const Leaf* leaf = node->item;
        if (!leaf)
            continue;
        const int index = leaf->mIndex;
        int* entry = nullptr;
        if (index >= 0 && index < denseSize) {
            entry = &mDense[static_cast<size_t>(index)];
        } else {
            auto it = mSparse.find(index);
            if (it == mSparse.end())
                it = mSparse.insert(index, -2);
            entry = &it.value();
        }
        if (*entry != -2)
            continue; // only the first leaf with an index counts
        if (isFinitePoint(leaf->mLoc)) {
            *entry = static_cast<int>(mLeaves.size());
            mLeaves.push_back(leaf);
        } else {
            *entry = -1;
        }
    }
    for (int& slot : mDense) {
        if (slot == -2)
            slot = -1;
    }
    for (auto it = mSparse.begin(); it != mSparse.end(); ++it) {
        if (it.value() == -2)
            it.value() = -1;
    }
}

void SegmentCounts::clear(int slotCount)
{
    mSlotCount = slotCount;
    mSegments.clear();
    mSparse.clear();
    if (slotCount <= DenseSlotLimit)
        mDense.assign(static_cast<size_t>(slotCount) * static_cast<size_t>(slotCount), -1);
    else
        mDense.clear();
}

int SegmentCounts::add(int from, int to, int passages)
{
    int* entry = nullptr;
    if (!mDense.empty()) {
        entry
            = &mDense[static_cast<size_t>(from) * static_cast<size_t>(mSlotCount) + static_cast<size_t>(to)];
    } else {
        const quint64 key
            = (static_cast<quint64>(static_cast<quint32>(from)) << 32) | static_cast<quint32>(to);
        auto it = mSparse.find(key);
        if (it == mSparse.end())
            it = mSparse.insert(key, -1);
        entry = &it.value();
    }
    if (*entry < 0) {
        *entry = static_cast<int>(mSegments.size());
        mSegments.push_back(Segment{from, to, 0});
    }
    mSegments[static_cast<size_t>(*entry)].mCount += passages;
    return *entry;
}

int SegmentCounts::find(int from, int to) const
{
    if (from < 0 || to < 0 || from >= mSlotCount || to >= mSlotCount)
        return -1;
    if (!mDense.empty())
        return mDense[static_cast<size_t>(from) * static_cast<size_t>(mSlotCount) + static_cast<size_t>(to)];
    const quint64 key = (static_cast<quint64>(static_cast<quint32>(from)) << 32) | static_cast<quint32>(to);
    return mSparse.value(key, -1);
}

} // namespace ui
