#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace json {

class Reader;

// The parse stack, a byte per frame: an open bracket must cost little, as a
// text may open millions. A reader frame keeps its reader only where the
// reader changes (a reader that takes over a container for itself costs
// nothing more), and a frame keeps its count only while another frame
// covers it and the count is not 0; the top frame's count is at hand.
class FrameStack
{
public:
    // The kind values double as bit flags: a closing bracket pops until it
    // has popped a frame sharing a bit with its own kind, so a reader frame
    // never stops it.
    enum Kind { KindReader = 0, KindObject = 1, KindArray = 2 };

    bool isEmpty() const { return mFrames.empty(); }
    std::size_t depth() const { return mFrames.size(); }
    void clear()
    {
        mFrames.clear();
        mReaders.clear();
        mCounts.clear();
        mTopCount = 0;
    }

    // Both may throw std::bad_alloc and then change nothing.
    void pushReader(Reader* reader)
    {
        const bool changes = mReaders.empty() || mReaders.back() != reader;
        if (changes)
            mReaders.push_back(reader);
        try {
            push(KindReader | (changes ? OwnReader : 0));
        } catch (...) {
            if (changes)
                mReaders.pop_back();
            throw;
        }
    }
    void pushContainer(int kind) { push(kind); }

    // The top frame must exist.
    int topKind() const { return mFrames.back() & KindMask; }
    void pop()
    {
        if (mFrames.back() & OwnReader)
            mReaders.pop_back();
        mFrames.pop_back();
        mTopCount = 0;
        if (!mFrames.empty() && (mFrames.back() & KeptCount)) {
            mFrames.back() &= ~KeptCount;
            mTopCount = mCounts.back();
            mCounts.pop_back();
        }
    }

    // Every reader frame's reader becomes reader.
    void replaceReaders(Reader* reader)
    {
        for (Reader*& r : mReaders)
            r = reader;
    }

    // The reader of the nearest reader frame, which is the current reader;
    // null when there is none.
    Reader* reader() const { return mReaders.empty() ? nullptr : mReaders.back(); }
    // Values counted while the top frame has been on top; 0 when empty.
    qint64 topCount() const { return mTopCount; }
    void count()
    {
        if (!mFrames.empty())
            ++mTopCount;
    }
    // The kind of the first container frame from the top, KindReader when
    // there is none.
    int innermostKind() const
    {
        for (auto it = mFrames.rbegin(); it != mFrames.rend(); ++it) {
            if (*it & KindMask)
                return *it & KindMask;
        }
        return KindReader;
    }

    // What the stack holds in memory, its spare room included.
    std::size_t bytes() const
    {
        return mFrames.capacity() + mReaders.capacity() * sizeof(Reader*)
            + mCounts.capacity() * sizeof(qint64);
    }

private:
    enum Flags : unsigned char { KindMask = 3, OwnReader = 4, KeptCount = 8 };

    void push(int frame)
    {
        if (mTopCount != 0) {
            mCounts.push_back(mTopCount);
            try {
                mFrames.push_back((unsigned char)frame);
            } catch (...) {
                mCounts.pop_back();
                throw;
            }
            mFrames[mFrames.size() - 2] |= KeptCount;
        } else {
            mFrames.push_back((unsigned char)frame);
        }
        mTopCount = 0;
    }

    std::vector<unsigned char> mFrames;
    std::vector<Reader*> mReaders; // of the frames that own one, bottom first
    std::vector<qint64> mCounts; // of the covered frames that keep one, bottom first
    qint64 mTopCount = 0;
};

} // namespace json
