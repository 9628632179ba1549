// The allocations that could not be had, counted for each thread. Code that turns a failed
// allocation into a plain false or null result counts it here, so that a caller further up, on the
// same thread, can tell a failure for want of memory from any other and say so.
#pragma once

#include <cstdint>

namespace vodurav::utility {

/// Counts one failed allocation of the calling thread.
void NoteFailedAllocation();

/// The failed allocations that the calling thread has counted since it started.
uint64_t FailedAllocationsOfThisThread();

/// Whether an allocation of the calling thread failed while the watch lived. A thread's own count
/// is read, so the failures of other threads, which may be short of memory for their own reasons,
/// never count here.
class AllocationWatch
{
public:
    AllocationWatch() : mStart(FailedAllocationsOfThisThread()) {}

    bool SawFailure() const { return FailedAllocationsOfThisThread() != mStart; }

private:
    uint64_t mStart;
};

} // namespace vodurav::utility
