/*
 * Takes memory straight from the system where mmap exists, else from operator new; givePages needs
 * the byte count the block was taken with.
 */
#include "discovery/pages.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#define VARNELLE_PAGES_MMAP 1
#endif

namespace discovery {

void* takePages(size_t bytes)
{
#ifdef VARNELLE_PAGES_MMAP
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure by MAP_FAILED, not null.
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return pages;
#else
    return ::operator new(bytes);
#endif
}

void givePages(void* pages, size_t bytes)
{
#ifdef VARNELLE_PAGES_MMAP
    munmap(pages, bytes);
#else
    (void)bytes;
    ::operator delete(pages);
#endif
}

} // namespace discovery
