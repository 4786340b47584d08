#include "platform/alloc.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

std::atomic<alloc_hook> g_hook{nullptr};

}  // namespace

void set_alloc_hook(alloc_hook hook) { g_hook.store(hook, std::memory_order_relaxed); }

void *mem_alloc(std::size_t size)
{
    const alloc_hook hook = g_hook.load(std::memory_order_relaxed);
    return hook ? hook(size) : std::malloc(size);
}

void *mem_calloc(std::size_t count, std::size_t size)
{
    // Checked here, not left to calloc: a sanitizer's calloc aborts on it.
    if (size != 0 && count > static_cast<std::size_t>(-1) / size) return nullptr;
    const alloc_hook hook = g_hook.load(std::memory_order_relaxed);
    if (!hook) return std::calloc(count, size);
    void *p = hook(count * size);
    if (p) std::memset(p, 0, count * size);
    return p;
}

void *mem_realloc(void *p, std::size_t size)
{
    const alloc_hook hook = g_hook.load(std::memory_order_relaxed);
    if (hook) {
        // The hook cannot move a block it does not know the size of: it is
        // asked for one of the new size only to decide, and the C library
        // does the move.
        void *probe = hook(size);
        if (!probe) return nullptr;
        std::free(probe);
    }
    return std::realloc(p, size);
}

void mem_free(void *p) { std::free(p); }

}  // namespace platform
