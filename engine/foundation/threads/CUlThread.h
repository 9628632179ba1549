// A restartable worker thread with a stop request, and the record of the main thread.
#pragma once

#include "engine/foundation/threads/CUlMutex.h"

#include <atomic>
#include <condition_variable>
#include <thread>

namespace Kestrine {
class CUlSharedObject;
}

/// The system's id of the calling thread.
uint32_t GetThreadId();
/// Records the calling thread as the main thread, unless one is recorded already.
void RegisterMainThread();
bool IsMainThread();

/// A subclass whose Run uses its own members must call RequestStop and Wait in its own destructor:
/// by the time that this class's destructor does so, those members are gone.
class CUlThread
{
public:
    /// `name` must outlive the object. `processor` 0 means any; n binds to processor (n - 1) % 32.
    explicit CUlThread(const char* name = "", uint32_t processor = 0);
    virtual ~CUlThread();

    /// True when the thread runs afterwards; a running thread is left as it is.
    bool Start();
    /// Makes sure that one whole pass of Run begins after this call.
    void Trigger();
    /// Asks the current pass to end, and withdraws a pending trigger.
    void RequestStop();
    bool IsStopRequested(bool includeRunAgain = false) const;
    /// False on time-out. True at once when idle or when called by the thread itself.
    bool Wait(uint32_t timeoutMs = kInfiniteWait);
    bool IsRunning() const { return mRunning; }
    bool IsCurrentThread() const { return mThreadId == GetThreadId(); }

    /// Hands over one reference to `owner`, which is released when the thread next ends.
    void SetOwner(Kestrine::CUlSharedObject* owner) { mOwner = owner; }
    /// Without an owner, the object (made by new) deletes itself when the thread ends.
    void SetDeleteWhenDone(bool deleteWhenDone) { mDeleteWhenDone = deleteWhenDone; }

protected:
    /// One pass of the thread's work. Long passes poll IsStopRequested.
    virtual void Run() = 0;

private:
    static constexpr uint32_t kNoThreadId = 0xFFFFFFFF;

    void ThreadEntry();
    bool StartAndUnlock(std::unique_lock<std::mutex> lock);

    const char* mName;
    uint32_t mProcessor;
    std::atomic<Kestrine::CUlSharedObject*> mOwner = nullptr;
    std::atomic<bool> mDeleteWhenDone = false;

    // The flags change only under mMutex, so that no trigger slips past the end of the last pass.
    std::mutex mMutex;
    std::condition_variable mEnded;
    std::thread mThread;
    std::atomic<uint32_t> mThreadId = kNoThreadId;
    std::atomic<bool> mRunning = false;
    std::atomic<bool> mStopRequested = false;
    std::atomic<bool> mRunAgain = false;
};
