#pragma once

#include "collections/managedlist.h"
#include "domain/pattern.h"

#include <QtGlobal>

namespace domain {

// The patterns of one branch, in the order in which each was first added.
//
// Beside the list sits a hash table over the patterns' steps, so that
// collect() finds an equal pattern without walking the list. The table is
// built lazily: it always covers a front part of the list, and collect()
// first takes in whatever was appended behind that part since. A list that is
// only copied and read (the window's nest) never builds one. A pattern's steps
// must not change while it is in the list, except right after append() and
// before the next collect().
class PatternList : public ManagedList<Pattern*>
{
public:
    class Factory : public ManagedFactory<Pattern*>
    {
    public:
        Factory()
            : ManagedFactory<Pattern*>(false)
        {
        }
        Pattern* nullValue() override { return nullptr; }
        Pattern* create() override;
        void destroy(Pattern* item) override;
        void reset(Pattern* item) override;
        void copy(Pattern* dst, Pattern* src) override;
    };

    using HashFunction = quint32 (*)(const int* steps, int count);

    // The one factory shared by every pattern list.
    static Factory& factory();

    // The hash the table files patterns by.
    static quint32 hashOf(const int* steps, int count);
    static quint32 hashOf(const Pattern& pattern);
    // hashOf(pattern), taken from the pattern when a list has filed it.
    static quint32 knownHashOf(const Pattern& pattern);
    // Replaces the hash for every list, so tests can force collisions; null
    // restores the real one. Only while no list holds an index.
    static void setHashFunction(HashFunction function);

    PatternList();
    ~PatternList() override;

    // Walks the patterns in list order: for (const Pattern& p : list).
    class ConstIterator
    {
    public:
        explicit ConstIterator(const Node* node)
            : mNode(node)
        {
        }
        const Pattern& operator*() const { return *mNode->item; }
        const Pattern* operator->() const { return mNode->item; }
        ConstIterator& operator++()
        {
            mNode = mNode->next;
            return *this;
        }
        bool operator==(const ConstIterator& other) const { return mNode == other.mNode; }
        bool operator!=(const ConstIterator& other) const { return mNode != other.mNode; }

    private:
        const Node* mNode;
    };
    ConstIterator begin() const { return ConstIterator(mHead); }
    ConstIterator end() const { return ConstIterator(nullptr); }

    // Counts `found` against an equal pattern, or appends a copy of it.
    // False only when appending failed.
    bool collect(const Pattern& found);
    // The same with the hash of found's steps already known (hashOf).
    bool collect(const Pattern& found, quint32 hash);
    void merge(const PatternList& other);
    void assign(const PatternList& other);
    void clear() override;
    // As the template's append(), without walking to the end.
    Pattern* append();

    // The first pattern in list order whose steps equal those given, or null.
    Pattern* find(const int* steps, int count, quint32 hash);
    Pattern* find(const Pattern& pattern)
    {
        return find(pattern.mSteps.data(), pattern.mSteps.count(), hashOf(pattern));
    }

private:
    // Would bypass the index's bookkeeping of the front and back.
    using ManagedList<Pattern*>::add;
    using ManagedList<Pattern*>::removeFirst;
    using ManagedList<Pattern*>::takeAll;
    using ManagedList<Pattern*>::moveFirstTo;
    using ManagedList<Pattern*>::recycleInto;

    struct Slot
    {
        Pattern* item;
        quint32 hash;
        quint32 generation; // live only when equal to mGeneration
    };

    void sync();
    // Stage 0 fetches the slot the pattern probes first, 1 the pattern in
    // it, 2 that pattern's steps.
    void prefetch(const Pattern& pattern, int stage) const;
    void insert(Pattern* item, quint32 hash);
    bool grow();
    void forgetIndex();
    Node* tail();

    Slot* mSlots = nullptr;
    quint32 mMask = 0; // capacity - 1; the capacity is a power of two
    quint32 mUsed = 0;
    quint32 mGeneration = 1; // clear() moves on instead of wiping the table
    bool mLinear = false; // the table could not grow: find() walks the list
    Node* mTail = nullptr; // last node of the active chain, null when unknown
    Node* mIndexed = nullptr; // last node in the table; null: none
    Node* mIndexedHead = nullptr; // mHead when the table was started
    Node* mFreeTail = nullptr; // last node of the recycle chain while mFree is set
};

} // namespace domain
