// Lets threads wait until another one has finished something.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vodurav::threads {

class Gate
{
public:
    static constexpr int kNoTimeLimit = -1;

    explicit Gate(bool open) : mOpen(open) {}

    /// A thread that passes through may destroy the gate at once.
    void Open()
    {
        const std::lock_guard lock(mMutex);
        mOpen = true;
        mOpened.notify_all();
    }

    void Close()
    {
        const std::lock_guard lock(mMutex);
        mOpen = false;
    }

    /// Waits until the gate is open; false when the time ran out first.
    bool PassThrough(int milliseconds = kNoTimeLimit)
    {
        std::unique_lock lock(mMutex);
        const auto isOpen = [this] { return mOpen; };
        if (milliseconds < 0) {
            mOpened.wait(lock, isOpen);
            return true;
        }
        return mOpened.wait_for(lock, std::chrono::milliseconds(milliseconds), isOpen);
    }

private:
    std::mutex mMutex;
    std::condition_variable mOpened;
    bool mOpen;
};

} // namespace vodurav::threads
