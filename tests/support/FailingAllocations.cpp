/*
 * Puts malloc behind the global operator new, which first consults a per-thread countdown, then a
 * shared one, and throws where either stands at zero.
 */
#include "tests/support/FailingAllocations.h"

#include <cstdlib>
#include <new>

thread_local int Testing::tAllocationsBeforeFailure = -1;
std::atomic<int> Testing::gAllocationsBeforeFailure = -1;

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void* operator new(std::size_t size)
{
    using namespace Testing;
    // From 2, two allocations pass and the third throws, leaving -1, which disarms the countdown.
    if (tAllocationsBeforeFailure >= 0 && tAllocationsBeforeFailure-- == 0) {
        throw std::bad_alloc();
    }
    // Several threads may pass the load together, but fetch_sub hands the zero to one.
    if (gAllocationsBeforeFailure.load(std::memory_order_relaxed) >= 0 &&
        gAllocationsBeforeFailure.fetch_sub(1) == 0) {
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

// Paired with the replacement above, so that a sanitizer's own delete never sees its blocks.
void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
#endif
