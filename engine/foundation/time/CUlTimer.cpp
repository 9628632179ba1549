/*
 * Reads the steady clock in whole microseconds. The correctable timer adds an offset to that and
 * remembers its last reading, both under one mutex. Two accessors each hand out one timer, built
 * on first use.
 */
#include "engine/foundation/time/CUlTimer.h"

#include <algorithm>
#include <chrono>
#include <ctime>

uint64_t CUlTimer::GetTime()
{
    using namespace std::chrono;
    const nanoseconds now = floor<microseconds>(steady_clock::now().time_since_epoch());
    return static_cast<uint64_t>(now.count());
}

bool CUlTimer::IsHighResolution() const
{
    constexpr long kMillisecond = 1'000'000;
    timespec step{};
    return clock_getres(CLOCK_MONOTONIC, &step) == 0 && step.tv_sec == 0 &&
           step.tv_nsec <= kMillisecond;
}

uint64_t CUlCorrectableTimer::GetTime()
{
    const CUlMutexGuard guard(mMutex);
    // The qualified call avoids the override, which would lock mMutex again. Readings within one
    // microsecond differ by 1.
    mLast = std::max(CUlTimer::GetTime() + mCorrection, mLast + 1);
    return mLast;
}

void CUlCorrectableTimer::SetTime(uint64_t nanoseconds)
{
    const CUlMutexGuard guard(mMutex);
    // Unsigned wrap-around allows an earlier time: at a raw 500, setting 200 stores 2^64 - 300.
    mCorrection = nanoseconds - CUlTimer::GetTime();
}

void CUlCorrectableTimer::SetCorrection(uint64_t nanoseconds)
{
    const CUlMutexGuard guard(mMutex);
    mCorrection = nanoseconds;
}

void CUlCorrectableTimer::ResetLast()
{
    const CUlMutexGuard guard(mMutex);
    mLast = 0;
}

bool CUlCorrectableTimer::IsAheadOfLast()
{
    const CUlMutexGuard guard(mMutex);
    return CUlTimer::GetTime() + mCorrection > mLast;
}

CUlTimer& GetSharedTimer()
{
    static CUlTimer timer;
    return timer;
}

CUlCorrectableTimer& GetCorrectableTimer()
{
    static CUlCorrectableTimer timer;
    return timer;
}
