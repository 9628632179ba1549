// A mutex that its owner may take again.
#pragma once

#include <mutex>

namespace vodurav::threads {

class RecursiveMutex
{
public:
    /// Holds the mutex for a scope.
    class ScopedLock
    {
    public:
        explicit ScopedLock(RecursiveMutex& mutex, const char* name = nullptr) : mMutex(mutex)
        {
            mMutex.Lock(name);
        }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;
        ~ScopedLock() { mMutex.Unlock(); }

    private:
        RecursiveMutex& mMutex;
    };

    /// `name` tells someone at a debugger who took the mutex last.
    void Lock(const char* name = nullptr)
    {
        mMutex.lock();
        mLastOwner = name;
    }

    void Unlock() { mMutex.unlock(); }

private:
    std::recursive_mutex mMutex;
    const char* mLastOwner = nullptr;
};

} // namespace vodurav::threads
