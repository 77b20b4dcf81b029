#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace discovery {

// Large buffers straight from the system and back to it when freed. The
// helper threads would otherwise leave them in their allocator arenas,
// whose free tops the C library keeps once a large block was freed, so
// that every discovery left a little more resident than the last.
void* takePages(size_t bytes);
void givePages(void* pages, size_t bytes);

constexpr size_t PagesFrom = 4096;

template <typename T> struct PageAllocator
{
    using value_type = T;

    PageAllocator() = default;
    template <typename U> PageAllocator(const PageAllocator<U>&) { }

    T* allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        return static_cast<T*>(bytes >= PagesFrom ? takePages(bytes) : ::operator new(bytes));
    }
    void deallocate(T* p, size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (bytes >= PagesFrom)
            givePages(p, bytes);
        else
            ::operator delete(p);
    }
    template <typename U> bool operator==(const PageAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const PageAllocator<U>&) const { return false; }
};

template <typename T> using PageVector = std::vector<T, PageAllocator<T>>;

} // namespace discovery
