// Monotonic clocks that count nanoseconds.
#pragma once

#include "engine/foundation/threads/CUlMutex.h"

#include <cstdint>

class CUlTimer
{
public:
    virtual ~CUlTimer() = default;

    /// Nanoseconds since some fixed moment, in steps of one microsecond.
    virtual uint64_t GetTime();
    virtual bool IsHighResolution() const;
};

/// A timer that can be set. Its readings increase strictly, also across threads.
class CUlCorrectableTimer : public CUlTimer
{
public:
    uint64_t GetTime() override;

    /// Readings continue from `nanoseconds`, but never fall below the last one: see ResetLast.
    void SetTime(uint64_t nanoseconds);
    /// The amount added to every raw reading, modulo 2^64.
    void SetCorrection(uint64_t nanoseconds);
    /// Forgets the last reading, so that the timer may go back.
    void ResetLast();
    bool IsAheadOfLast();

private:
    CUlMutex mMutex;
    uint64_t mCorrection = 0;
    uint64_t mLast = 0;
};

CUlTimer& GetSharedTimer();
CUlCorrectableTimer& GetCorrectableTimer();
