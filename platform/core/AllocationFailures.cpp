/*
 * Keeps the count in a thread-local variable, so neither function needs a lock.
 */
#include "platform/core/AllocationFailures.h"

namespace vodurav::utility {
namespace {

thread_local uint64_t tFailedAllocations = 0;

} // namespace

void NoteFailedAllocation()
{
    ++tFailedAllocations;
}

uint64_t FailedAllocationsOfThisThread()
{
    return tFailedAllocations;
}

} // namespace vodurav::utility
