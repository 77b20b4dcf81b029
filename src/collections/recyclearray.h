#pragma once

// A growable array whose storage only grows. Shrinking keeps the storage and,
// in an element array (one with a factory), the elements themselves, so that
// refilling after resize(0) allocates nothing.

#include "collections/managedlist.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <type_traits>

template <typename T> class RecycleArray
{
public:
    explicit RecycleArray(int increment = 1, ManagedFactory<T>* factory = nullptr)
        : mIncrement(increment)
        , mFactory(factory)
    {
    }

    RecycleArray(const RecycleArray&) = delete;

    virtual ~RecycleArray()
    {
        // Every slot below the capacity holds a factory-made element that
        // nothing else owns; hand them back before the storage goes.
        if (mFactory) {
            for (int i = 0; i < mCapacity; ++i)
                mFactory->destroy(mItems[i]);
        }
        std::free(mItems);
    }

    bool resize(int n)
    {
        if (n < 0)
            return false;
        if (n <= mCapacity) {
            if (mFactory) {
                for (int i = mCount; i < n; ++i)
                    mFactory->reset(mItems[i]);
            }
            mCount = n;
            return true;
        }
        // An array with a slack grows by at least what it holds: a fixed
        // step would copy a long sequence over and over as it fills.
        long long wanted = static_cast<long long>(n) + mIncrement;
        if (mIncrement > 1)
            wanted = std::max(wanted, std::min(2LL * mCapacity, INT_MAX_SLOTS));
        if (wanted > INT_MAX_SLOTS)
            return false;
        const int capacity = static_cast<int>(wanted);
        T* items = static_cast<T*>(std::realloc(mItems, sizeof(T) * static_cast<size_t>(capacity)));
        if (!items)
            return false;
        bool ok = true;
        if (mFactory) {
            for (int i = mCount; i < mCapacity; ++i)
                mFactory->reset(items[i]);
            for (int i = mCapacity; i < capacity; ++i) {
                items[i] = mFactory->nullValue();
                try {
                    items[i] = mFactory->create();
                } catch (const std::exception&) {
                    ok = false;
                }
            }
        }
        mItems = items;
        mCount = n;
        mCapacity = capacity;
        return ok;
    }

    bool add(const T& value)
    {
        assert(!mFactory);
        if (mCount < mCapacity) {
            mItems[mCount++] = value;
            return true;
        }
        // The value may live inside this array's storage, which resize moves.
        const T copy = value;
        if (!resize(mCount + 1))
            return false;
        mItems[mCount - 1] = copy;
        return true;
    }

    int count() const { return mCount; }
    int capacity() const { return mCapacity; }
    T* data() { return mItems; }
    const T* data() const { return mItems; }
    T& operator[](int index) { return mItems[index]; }
    const T& operator[](int index) const { return mItems[index]; }

    RecycleArray& operator=(const RecycleArray& other)
    {
        if (&other == this)
            return *this;
        assert(!mFactory);
        if (resize(other.count()) && mCount > 0)
            std::memcpy(static_cast<void*>(mItems), other.mItems, sizeof(T) * static_cast<size_t>(mCount));
        return *this;
    }

    bool operator==(const RecycleArray& other) const
    {
        assert(!mFactory);
        if (mCount != other.mCount)
            return false;
        if (mCount <= 0)
            return true;
        return std::memcmp(mItems, other.mItems, sizeof(T) * static_cast<size_t>(mCount)) == 0;
    }
    bool operator!=(const RecycleArray& other) const { return !(*this == other); }

protected:
    static_assert(std::is_trivially_copyable<T>::value, "slots are moved as raw bytes");
    static constexpr long long INT_MAX_SLOTS = 0x7fffffff;

    int mIncrement; // slack added beyond the requested size on growth
    ManagedFactory<T>* mFactory; // null for value arrays; not owned
    T* mItems = nullptr;
    int mCount = 0;
    int mCapacity = 0;
};

// A list and an array sharing one factory; the nest reaches its elements
// through the array alone.
template <typename T> class ManagedArray
{
public:
    explicit ManagedArray(ManagedFactory<T>& factory)
        : mList(factory)
        , mArray(1, &factory)
    {
    }
    virtual ~ManagedArray() = default;

    // Declared so that the array is destroyed first, then the list.
    ManagedList<T> mList;
    RecycleArray<T> mArray;
};
