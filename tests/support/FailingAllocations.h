// Allocations that fail on purpose, for tests of what a program does short of memory. A test
// program that links this replaces the global operator new with one that counts down.
#pragma once

#include <atomic>

namespace Testing {

/// Counts down the allocations of this thread; the one at zero fails. Negative: none fails.
extern thread_local int tAllocationsBeforeFailure;
/// The same for the allocations of every thread.
extern std::atomic<int> gAllocationsBeforeFailure;

} // namespace Testing
