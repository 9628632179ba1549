#include "engine/foundation/threads/CUlReadWriteLock.h"

#include "engine/foundation/threads/Deadline.h"

#include <algorithm>

bool CUlReadWriteLock::LockRead(uint32_t timeoutMs)
{
    const auto self = std::this_thread::get_id();
    {
        // A reader must not queue behind a writer that is waiting for this very reader.
        const std::lock_guard lock(mStateMutex);
        if (std::find(mReaders.begin(), mReaders.end(), self) != mReaders.end()) {
            mReaders.push_back(self);
            return true;
        }
    }
    if (!mWriterMutex.Lock(timeoutMs))
        return false;
    {
        const std::lock_guard lock(mStateMutex);
        mReaders.push_back(self);
    }
    mWriterMutex.Unlock();
    return true;
}

void CUlReadWriteLock::UnlockRead()
{
    const std::lock_guard lock(mStateMutex);
    const auto entry = std::find(mReaders.begin(), mReaders.end(), std::this_thread::get_id());
    if (entry == mReaders.end())
        return;
    mReaders.erase(entry);
    mReaderLeft.notify_all();
}

bool CUlReadWriteLock::LockWrite(uint32_t timeoutMs)
{
    const Deadline deadline(timeoutMs);
    if (!mWriterMutex.Lock(timeoutMs))
        return false;

    const auto noOtherReader = [this] {
        return std::count(mReaders.begin(), mReaders.end(), std::this_thread::get_id()) ==
               std::ssize(mReaders);
    };
    std::unique_lock lock(mStateMutex);
    if (deadline.Wait(mReaderLeft, lock, noOtherReader))
        return true;
    mWriterMutex.Unlock();
    return false;
}

void CUlReadWriteLock::UnlockWrite()
{
    mWriterMutex.Unlock();
}
