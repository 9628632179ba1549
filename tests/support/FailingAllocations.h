// Allocations that fail on purpose, for tests of what a program does short of memory. A test
// program that links this replaces the global operator new with one that counts down.
#pragma once

#include <atomic>

namespace Testing {

/// Where a sanitizer's allocator stands in for the program's, none fails on purpose.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAllocationsCanFail = false;
#else
inline constexpr bool kAllocationsCanFail = true;
#endif

/// Counts down the allocations of this thread; the one at zero fails. Negative: none fails.
extern thread_local int tAllocationsBeforeFailure;
/// The same for the allocations of every thread.
extern std::atomic<int> gAllocationsBeforeFailure;

} // namespace Testing
