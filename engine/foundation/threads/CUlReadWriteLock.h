// A lock for many readers or one writer, and its scoped guards. Both kinds of lock are recursive,
// the writer may also read, and the only reader may go on to write.
#pragma once

#include "engine/foundation/threads/CUlMutex.h"

#include <condition_variable>
#include <thread>
#include <vector>

class CUlReadWriteLock
{
public:
    /// False on time-out.
    bool LockRead(uint32_t timeoutMs = kInfiniteWait);
    /// Does nothing for a thread that holds no read lock.
    void UnlockRead();

    /// Keeps new readers out and waits for the other readers to leave. False on time-out.
    bool LockWrite(uint32_t timeoutMs = kInfiniteWait);
    void UnlockWrite();

private:
    CUlMutex mWriterMutex; ///< Held for a whole write, and by a reader while it registers.
    std::mutex mStateMutex;
    std::condition_variable mReaderLeft;
    struct Reader
    {
        std::thread::id thread;
        uint32_t depth;
    };
    /// One entry for each reading thread, so that reading again needs no memory.
    std::vector<Reader> mReaders;
    /// A reader that could not be recorded for want of memory keeps the writer mutex instead, and
    /// counts here how often it read that way: a lock is taken in destructors, which must not fail.
    std::thread::id mUnrecorded;
    uint32_t mUnrecordedDepth = 0;
};

class CUlReadGuard
{
public:
    explicit CUlReadGuard(CUlReadWriteLock& lock) : mLock(lock) { mLock.LockRead(); }
    ~CUlReadGuard() { mLock.UnlockRead(); }

    CUlReadGuard(const CUlReadGuard&) = delete;
    CUlReadGuard& operator=(const CUlReadGuard&) = delete;

private:
    CUlReadWriteLock& mLock;
};

class CUlWriteGuard
{
public:
    explicit CUlWriteGuard(CUlReadWriteLock& lock) : mLock(lock) { mLock.LockWrite(); }
    ~CUlWriteGuard() { mLock.UnlockWrite(); }

    CUlWriteGuard(const CUlWriteGuard&) = delete;
    CUlWriteGuard& operator=(const CUlWriteGuard&) = delete;

private:
    CUlReadWriteLock& mLock;
};
