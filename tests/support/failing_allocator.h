// Makes chosen allocations through platform::mem_* fail, for the tests of
// code that must survive running out of memory. One at a time per process.
// Blocks it lets through are filled with 0xA5, not zeroes.
#pragma once

#include <cstddef>

namespace rt {

class FailingAllocator {
public:
    // Installs the hook: allocations are counted, none fails yet.
    FailingAllocator();
    // Removes the hook: malloc again.
    ~FailingAllocator();
    FailingAllocator(const FailingAllocator &) = delete;
    FailingAllocator &operator=(const FailingAllocator &) = delete;

    // Each of these restarts the count. Allocation n (0 = the next) fails,
    // the others succeed.
    void fail_only(std::size_t n);
    // n allocations succeed, every later one fails.
    void fail_after(std::size_t n);
    void fail_none();

    // Allocations asked for since the count restarted, failed ones included.
    std::size_t calls() const;
    std::size_t failures() const;
};

}  // namespace rt
