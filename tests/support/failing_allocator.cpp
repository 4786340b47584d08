#include "tests/support/failing_allocator.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/alloc.h"

namespace rt {

namespace {

enum class Mode { none, only, after };

std::atomic<bool> g_installed{false};
std::atomic<Mode> g_mode{Mode::none};
std::atomic<std::size_t> g_at{0};
std::atomic<std::size_t> g_calls{0};
std::atomic<std::size_t> g_failures{0};

void *hook(std::size_t size)
{
    const std::size_t n = g_calls.fetch_add(1);
    const Mode mode = g_mode.load();
    const bool fail = (mode == Mode::only && n == g_at.load()) || (mode == Mode::after && n >= g_at.load());
    if (fail) {
        g_failures.fetch_add(1);
        return nullptr;
    }
    // Garbage, as malloc may hand back: code that needs zeroes must ask for them.
    void *p = std::malloc(size);
    if (p) std::memset(p, 0xA5, size);
    return p;
}

void arm(Mode mode, std::size_t at)
{
    g_mode.store(Mode::none);
    g_calls.store(0);
    g_failures.store(0);
    g_at.store(at);
    g_mode.store(mode);
}

}  // namespace

FailingAllocator::FailingAllocator()
{
    if (g_installed.exchange(true)) {
        std::fprintf(stderr, "rt::FailingAllocator: one is installed already\n");
        std::abort();
    }
    arm(Mode::none, 0);
    platform::set_alloc_hook(hook);
}

FailingAllocator::~FailingAllocator()
{
    platform::set_alloc_hook(nullptr);
    g_installed.store(false);
}

void FailingAllocator::fail_only(std::size_t n) { arm(Mode::only, n); }
void FailingAllocator::fail_after(std::size_t n) { arm(Mode::after, n); }
void FailingAllocator::fail_none() { arm(Mode::none, 0); }
std::size_t FailingAllocator::calls() const { return g_calls.load(); }
std::size_t FailingAllocator::failures() const { return g_failures.load(); }

}  // namespace rt
