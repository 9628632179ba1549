// A time-out in milliseconds, turned into a point in time that several waits can share.
#pragma once

#include "engine/foundation/threads/CUlMutex.h"

#include <chrono>
#include <condition_variable>
#include <optional>

class Deadline
{
public:
    explicit Deadline(uint32_t timeoutMs)
    {
        if (timeoutMs != kInfiniteWait)
            mEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    }

    /// Waits until `done` holds; false when the deadline comes first.
    template <class Predicate>
    bool Wait(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
              Predicate done) const
    {
        if (mEnd)
            return changed.wait_until(lock, *mEnd, done);
        changed.wait(lock, done);
        return true;
    }

private:
    std::optional<std::chrono::steady_clock::time_point> mEnd;
};
