// The one allocation-failure seam. Shipped code that must survive running out
// of memory (decoders, entity stores) allocates through these; a test
// installs a hook that fails chosen allocations. Without a hook they are the
// C library's malloc family, and mem_free releases what any of them returned.
#pragma once

#include <cstddef>

namespace platform {

// Returns a block of `size` bytes that free() can release, or null.
using alloc_hook = void *(*)(std::size_t size);
// Null restores malloc. Process-wide; tests install it around the code they exercise.
void set_alloc_hook(alloc_hook hook);

void *mem_alloc(std::size_t size);                      // malloc semantics; null on failure
void *mem_calloc(std::size_t count, std::size_t size);  // zeroed; null on failure or overflow
void *mem_realloc(void *p, std::size_t size);           // the hook decides failure too; p stays valid then
void mem_free(void *p);

}  // namespace platform
