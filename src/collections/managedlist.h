#pragma once

// An owning singly linked list of factory-made elements. Elements that leave
// the active chain are parked on a recycle chain with their contents and are
// handed out again (after a reset) by the next insertion, so a list that is
// emptied and refilled stops allocating once it has reached its largest size.

#include <cassert>
#include <exception>

template <typename T> class ManagedFactory
{
public:
    explicit ManagedFactory(bool sort = false)
        : mSort(sort)
    {
    }
    virtual ~ManagedFactory() = default;

    virtual T nullValue() = 0;
    virtual T create() = 0;
    virtual void destroy(T item) = 0;
    virtual void reset(T item) = 0;
    virtual void copy(T dst, T src) = 0;
    virtual int compare(T, T) { return -1; }

    // Meant for sorted lists; no sorted insertion exists, so the unsorted
    // insertions refuse to run on such a factory.
    const bool mSort;
};

template <typename T> class ManagedList
{
public:
    class is_empty : public std::exception
    {
    };
    class bad_index : public std::exception
    {
    };

    struct Node
    {
        Node* next = nullptr;
        T item{};
    };

    explicit ManagedList(ManagedFactory<T>& factory)
        : mFactory(factory)
    {
    }
    ManagedList(const ManagedList&) = delete;
    ManagedList& operator=(const ManagedList&) = delete;

    virtual ~ManagedList()
    {
        destroyChain(mHead);
        destroyChain(mFree);
        mHead = nullptr;
        mFree = nullptr;
    }

    T add()
    {
        assert(!mFactory.mSort);
        Node* node = takeNode();
        node->next = mHead;
        mHead = node;
        mFactory.reset(node->item);
        return node->item;
    }

    T append()
    {
        assert(!mFactory.mSort);
        Node* node = takeNode();
        node->next = nullptr;
        if (!mHead) {
            mHead = node;
        } else {
            lastOf(mHead)->next = node;
        }
        mFactory.reset(node->item);
        return node->item;
    }

    T first() const
    {
        if (!mHead)
            throw is_empty();
        return mHead->item;
    }

    void removeFirst()
    {
        if (!mHead)
            throw is_empty();
        Node* node = mHead;
        mHead = node->next;
        node->next = mFree;
        mFree = node;
    }

    T at(int index) const
    {
        Node* node = mHead;
        if (!node)
            throw bad_index();
        while (index != 0) {
            node = node->next;
            if (!node)
                throw bad_index();
            --index;
        }
        return node->item;
    }

    int count() const
    {
        int n = 0;
        for (Node* node = mHead; node; node = node->next)
            ++n;
        return n;
    }

    bool isEmpty() const { return mHead == nullptr; }
    Node* firstNode() const { return mHead; }

    virtual void clear()
    {
        if (!mHead)
            return;
        if (!mFree)
            mFree = mHead;
        else
            lastOf(mFree)->next = mHead;
        mHead = nullptr;
    }

    void takeAll(ManagedList& other)
    {
        if (&other == this || !other.mHead)
            return;
        if (!mHead)
            mHead = other.mHead;
        else
            lastOf(mHead)->next = other.mHead;
        other.mHead = nullptr;
    }

    void moveFirstTo(ManagedList& other)
    {
        if (&other == this || !mHead)
            return;
        Node* node = mHead;
        mHead = node->next;
        node->next = other.mHead;
        other.mHead = node;
    }

    void recycleInto(ManagedList& other)
    {
        if (&other == this || !mHead)
            return;
        if (!other.mFree)
            other.mFree = mHead;
        else
            lastOf(other.mFree)->next = mHead;
        mHead = nullptr;
    }

protected:
    Node* mHead = nullptr; // active chain, front first
    Node* mFree = nullptr; // recycle chain; nodes keep their element
    ManagedFactory<T>& mFactory;

private:
    static Node* lastOf(Node* node)
    {
        while (node->next)
            node = node->next;
        return node;
    }

    // A recycled node, or a new one whose element the factory makes. When
    // create() throws, the new node is released and both chains stay as they
    // were.
    Node* takeNode()
    {
        if (mFree) {
            Node* node = mFree;
            mFree = node->next;
            node->next = nullptr;
            return node;
        }
        Node* node = new Node;
        try {
            node->item = mFactory.create();
        } catch (...) {
            delete node;
            throw;
        }
        return node;
    }

    void destroyChain(Node* node)
    {
        while (node) {
            Node* next = node->next;
            node->next = nullptr;
            mFactory.destroy(node->item);
            delete node;
            node = next;
        }
    }
};
