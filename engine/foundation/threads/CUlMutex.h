// The recursive mutex that every shared engine object embeds, and its scoped guard.
#pragma once

#include <cstdint>
#include <mutex>

/// The time-out, in milliseconds, that never expires.
inline constexpr uint32_t kInfiniteWait = 0xFFFFFFFF;

class CUlMutex
{
public:
    CUlMutex() = default;
    virtual ~CUlMutex() = default;

    /// False on time-out. The owner may lock again; every lock needs its own unlock.
    bool Lock(uint32_t timeoutMs = kInfiniteWait);
    void Unlock();

private:
    std::recursive_timed_mutex mMutex;
};

/// Holds a mutex until the end of the scope.
class CUlMutexGuard
{
public:
    explicit CUlMutexGuard(CUlMutex& mutex) : mMutex(mutex) { mMutex.Lock(); }
    ~CUlMutexGuard() { mMutex.Unlock(); }

    CUlMutexGuard(const CUlMutexGuard&) = delete;
    CUlMutexGuard& operator=(const CUlMutexGuard&) = delete;

private:
    CUlMutex& mMutex;
};
