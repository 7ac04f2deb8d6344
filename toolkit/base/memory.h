// Memory blocks reached through anchors (the caller's pointer variable, updated by every
// resize) and plain zero-filled heap memory. Pure code: the C heap only.
#ifndef TF_TOOLKIT_BASE_MEMORY_H
#define TF_TOOLKIT_BASE_MEMORY_H

#include <cstddef>
#include "toolkit/base/error.h"

[[nodiscard]] ErrorBlock *mem_block_alloc_(void **anchor, long size);
void mem_block_free_(void **anchor);
[[nodiscard]] ErrorBlock *mem_block_resize_(void **anchor, long size);
[[nodiscard]] ErrorBlock *mem_block_extend_(void **anchor, long minimum, long chunk);
void mem_block_size_(void *const *anchor, long *size_out);
// Proportional growth, for tables with no size known in advance: a block smaller than needed
// grows to half as much again as needed, so filling it with n bytes resizes it a number of
// times that grows with log n, where mem_block_extend's fixed chunks would move it every few
// records. mem_block_fit also gives memory back once less than a third of the block is needed,
// shrinking it to that same size; mem_block_grow never shrinks.
[[nodiscard]] ErrorBlock *mem_block_grow_(void **anchor, long needed);
[[nodiscard]] ErrorBlock *mem_block_fit_(void **anchor, long needed);

[[nodiscard]] ErrorBlock *mem_alloc_(void **pointer, long size);
[[nodiscard]] ErrorBlock *mem_resize_(void **pointer, long size);
[[nodiscard]] ErrorBlock *mem_extend_(void **pointer, long minimum, long chunk);
void mem_free_(void **pointer);

// Typed forms: any pointer variable can be an anchor.
template <typename T> [[nodiscard]] inline ErrorBlock *mem_block_alloc(T **anchor, long size) { return mem_block_alloc_(reinterpret_cast<void **>(anchor), size); }
template <typename T> inline void mem_block_free(T **anchor) { mem_block_free_(reinterpret_cast<void **>(anchor)); }
template <typename T> [[nodiscard]] inline ErrorBlock *mem_block_resize(T **anchor, long size) { return mem_block_resize_(reinterpret_cast<void **>(anchor), size); }
template <typename T> [[nodiscard]] inline ErrorBlock *mem_block_extend(T **anchor, long minimum, long chunk) { return mem_block_extend_(reinterpret_cast<void **>(anchor), minimum, chunk); }
template <typename T> [[nodiscard]] inline ErrorBlock *mem_block_grow(T **anchor, long needed) { return mem_block_grow_(reinterpret_cast<void **>(anchor), needed); }
template <typename T> [[nodiscard]] inline ErrorBlock *mem_block_fit(T **anchor, long needed) { return mem_block_fit_(reinterpret_cast<void **>(anchor), needed); }
template <typename T> inline void mem_block_size(T *const *anchor, long *size_out) { mem_block_size_(reinterpret_cast<void *const *>(anchor), size_out); }
template <typename T> [[nodiscard]] inline ErrorBlock *mem_alloc(T **pointer, long size) { return mem_alloc_(reinterpret_cast<void **>(pointer), size); }
template <typename T> [[nodiscard]] inline ErrorBlock *mem_resize(T **pointer, long size) { return mem_resize_(reinterpret_cast<void **>(pointer), size); }
template <typename T> [[nodiscard]] inline ErrorBlock *mem_extend(T **pointer, long minimum, long chunk) { return mem_extend_(reinterpret_cast<void **>(pointer), minimum, chunk); }
template <typename T> inline void mem_free(T **pointer) { mem_free_(reinterpret_cast<void **>(pointer)); }

#endif
