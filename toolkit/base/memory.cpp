// Memory blocks with a size header, and plain zero-filled heap memory. Every resize stores
// the new address through the caller's anchor; on failure the anchor is left unchanged.
#include "toolkit/base/memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

// Sits directly in front of the address the caller holds, so that address can't be passed to free
// or realloc itself.
struct BlockHeader {
    long total;  // usable size plus the header
    long pad;    // keeps the usable area 8-byte aligned
};

// Takes only a non-null address that the mem_block functions stored; memory from mem_alloc_ has no
// header to step back to.
BlockHeader *header_of(void *block)
{
    return static_cast<BlockHeader *>(block) - 1;
}

// Zero passes; a negative size is refused before it can turn into a huge unsigned one.
ErrorBlock *check_size(long size)
{
    return size < 0 ? error_from_number(ERR_CORRUPT) : nullptr;
}

// A block is resized when it is full or has more than a chunk to spare; the new size is
// the next multiple of chunk strictly above minimum.
bool extend_needed(long size, long minimum, long chunk, long *new_size)
{
    // With chunk 100, a minimum of 250 gives 300, and that size stays for minimums from 200 to
    // 299; 300 moves it to 400 and 199 to 200. When nothing is needed, new_size is left unset.
    if (minimum < size && size <= minimum + chunk)
        return false;
    *new_size = chunk * (minimum / chunk + 1);
    return true;
}

// Half as much again as needed, and never less than a few records' worth.
long proportional_size(long needed)
{
    const long least_extra = 64;
    long extra = needed / 2 > least_extra ? needed / 2 : least_extra;
    // 100 becomes 164 and 1000 becomes 1500; a size whose extra would overflow a long is returned
    // as it is.
    return needed > LONG_MAX - extra ? needed : needed + extra;
}

ErrorBlock *resize_proportionally(void **anchor, long needed, bool give_back)
{
    ErrorBlock *e = check_size(needed);
    if (e)
        return e;
    long size;
    mem_block_size_(anchor, &size);
    long wanted = proportional_size(needed);
    // The gap between growing and shrinking keeps a size that wavers from reallocating each time:
    // a block of 1500 made for 1000 shrinks only below 500. A small block stays when the padded
    // size would be no smaller.
    bool shrink = give_back && needed < size / 3 && wanted < size;
    if (*anchor && needed <= size && !shrink)
        return nullptr;
    return mem_block_resize_(anchor, wanted);
}

// The allocator's own figure, which can be larger than the size asked for.
size_t heap_size(void *pointer)
{
#ifdef _WIN32
    return _msize(pointer);
#else
    return malloc_usable_size(pointer);
#endif
}

}  // namespace

ErrorBlock *mem_block_alloc_(void **anchor, long size)
{
    ErrorBlock *e = check_size(size);
    if (e)
        return e;
    auto *h = static_cast<BlockHeader *>(calloc(1, sizeof(BlockHeader) + size));
    if (!h)
        return error_from_number(ERR_NOMEM);
    h->total = static_cast<long>(sizeof(BlockHeader)) + size;
    *anchor = h + 1;
    return nullptr;
}

// Clearing the anchor makes a second call harmless.
void mem_block_free_(void **anchor)
{
    if (*anchor)
        free(header_of(*anchor));
    *anchor = nullptr;
}

ErrorBlock *mem_block_resize_(void **anchor, long size)
{
    ErrorBlock *e = check_size(size);
    if (e)
        return e;
    if (!*anchor)
        return mem_block_alloc_(anchor, size);
    BlockHeader *old = header_of(*anchor);
    // Read before realloc, which may release the old header.
    long old_size = old->total - static_cast<long>(sizeof(BlockHeader));
    auto *h = static_cast<BlockHeader *>(realloc(old, sizeof(BlockHeader) + size));
    if (!h)
        return error_from_number(ERR_NOMEM);
    // realloc leaves the bytes it adds undefined, so they are cleared here to keep new space
    // zero-filled.
    if (size > old_size)
        memset(reinterpret_cast<char *>(h + 1) + old_size, 0, size - old_size);
    h->total = static_cast<long>(sizeof(BlockHeader)) + size;
    *anchor = h + 1;
    return nullptr;
}

ErrorBlock *mem_block_extend_(void **anchor, long minimum, long chunk)
{
    // The first size is not rounded: minimum 250 with chunk 100 allocates 250, and the same call
    // again grows it to 300.
    if (!*anchor)
        return mem_block_alloc_(anchor, minimum > chunk ? minimum : chunk);
    long size = header_of(*anchor)->total - static_cast<long>(sizeof(BlockHeader));
    long new_size;
    if (!extend_needed(size, minimum, chunk, &new_size))
        return nullptr;
    return mem_block_resize_(anchor, new_size);
}

ErrorBlock *mem_block_grow_(void **anchor, long needed)
{
    return resize_proportionally(anchor, needed, false);
}

ErrorBlock *mem_block_fit_(void **anchor, long needed)
{
    return resize_proportionally(anchor, needed, true);
}

void mem_block_size_(void *const *anchor, long *size_out)
{
    *size_out = *anchor ? header_of(*anchor)->total - static_cast<long>(sizeof(BlockHeader)) : 0;
}

ErrorBlock *mem_alloc_(void **pointer, long size)
{
    ErrorBlock *e = check_size(size);
    if (e)
        return e;
    // calloc may return null for zero bytes, which would look like a lack of memory, so one byte
    // is asked for.
    void *p = calloc(1, size ? size : 1);
    if (!p)
        return error_from_number(ERR_NOMEM);
    *pointer = p;
    return nullptr;
}

ErrorBlock *mem_resize_(void **pointer, long size)
{
    ErrorBlock *e = check_size(size);
    if (e)
        return e;
    if (!*pointer)
        return mem_alloc_(pointer, size);
    // A realloc to zero bytes may free the block, hence at least one.
    size_t want = size ? size : 1;
    size_t old_size = heap_size(*pointer);
    void *p = realloc(*pointer, want);
    if (!p)
        return error_from_number(ERR_NOMEM);
    if (want > old_size)
        memset(static_cast<char *>(p) + old_size, 0, want - old_size);
    *pointer = p;
    return nullptr;
}

ErrorBlock *mem_extend_(void **pointer, long minimum, long chunk)
{
    if (!*pointer)
        return mem_alloc_(pointer, minimum > chunk ? minimum : chunk);
    long new_size;
    if (!extend_needed(static_cast<long>(heap_size(*pointer)), minimum, chunk, &new_size))
        return nullptr;
    return mem_resize_(pointer, new_size);
}

void mem_free_(void **pointer)
{
    free(*pointer);
    *pointer = nullptr;
}
