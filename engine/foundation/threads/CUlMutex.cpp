#include "engine/foundation/threads/CUlMutex.h"

#include <chrono>

bool CUlMutex::Lock(uint32_t timeoutMs)
{
    if (timeoutMs == kInfiniteWait) {
        mMutex.lock();
        return true;
    }
    // The thread sanitizer does not see locks that are timed by the steady clock.
    return mMutex.try_lock_until(std::chrono::system_clock::now() +
                                 std::chrono::milliseconds(timeoutMs));
}

void CUlMutex::Unlock()
{
    mMutex.unlock();
}
