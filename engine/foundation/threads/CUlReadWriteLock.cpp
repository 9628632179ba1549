/*
 * Admits many readers or one writer by sending newcomers of both kinds through one recursive
 * mutex. A reader normally holds it only while adding itself to mReaders; a writer keeps it until
 * UnlockWrite and, once it has it, waits for the other entries to go. New readers therefore queue
 * behind a waiting writer too. mStateMutex guards the reader records and is never held while
 * waiting for the writer mutex, so leaving readers can get in.
 */
#include "engine/foundation/threads/CUlReadWriteLock.h"

#include "engine/foundation/threads/Deadline.h"

#include <algorithm>
#include <new>

bool CUlReadWriteLock::LockRead(uint32_t timeoutMs)
{
    const auto self = std::this_thread::get_id();
    const auto isSelf = [&](const Reader& reader) { return reader.thread == self; };
    {
        // A reader must not queue behind a writer that is waiting for this very reader.
        const std::lock_guard lock(mStateMutex);
        if (const auto entry = std::ranges::find_if(mReaders, isSelf); entry != mReaders.end()) {
            ++entry->depth;
            return true;
        }
    }
    if (!mWriterMutex.Lock(timeoutMs))
        return false;
    {
        const std::lock_guard lock(mStateMutex);
        try {
            mReaders.push_back({self, 1});
        } catch (const std::bad_alloc&) {
            // Holding the writer mutex keeps writers and new readers out just as well.
            mUnrecorded = self;
            ++mUnrecordedDepth;
            return true;
        }
    }
    mWriterMutex.Unlock();
    return true;
}

void CUlReadWriteLock::UnlockRead()
{
    const auto self = std::this_thread::get_id();
    const std::lock_guard lock(mStateMutex);
    const auto entry =
        std::ranges::find_if(mReaders, [&](const Reader& r) { return r.thread == self; });
    if (entry != mReaders.end()) {
        if (--entry->depth == 0) {
            mReaders.erase(entry);
            mReaderLeft.notify_all();
        }
        return;
    }
    if (mUnrecordedDepth > 0 && mUnrecorded == self) {
        if (--mUnrecordedDepth == 0)
            mUnrecorded = {};
        mWriterMutex.Unlock();
    }
}

bool CUlReadWriteLock::LockWrite(uint32_t timeoutMs)
{
    // Started before the writer mutex is taken, so that both waits share one time-out: of 100 ms,
    // 60 spent on the mutex leave 40 for the readers.
    const Deadline deadline(timeoutMs);
    if (!mWriterMutex.Lock(timeoutMs))
        return false;

    const auto noOtherReader = [this] {
        // The caller's own entry does not count, or a reader going on to write would wait for
        // itself.
        return std::ranges::all_of(mReaders, [self = std::this_thread::get_id()](const Reader& r) {
            return r.thread == self;
        });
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
