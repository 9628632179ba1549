/*
 * Runs passes of Run on a std::thread that is created on demand and can be started again after it
 * ends. Start and Trigger both go through StartAndUnlock; ThreadEntry then repeats Run as long as
 * a trigger is pending, marks the object idle and wakes the waiters. The finished std::thread
 * stays in mThread until the next start or Wait moves it out and reaps it.
 */
#include "engine/foundation/threads/CUlThread.h"

#include "engine/foundation/object/CUlSharedObject.h"
#include "engine/foundation/threads/Deadline.h"

#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <system_error>

namespace {

constexpr uint32_t kAffinityBits = 32;
constexpr uint64_t kNoMainThread = ~uint64_t{0};

std::atomic<uint64_t> gMainThreadId = kNoMainThread;

/// A processor that the machine lacks leaves the thread unbound.
void BindToProcessor(uint32_t index)
{
    cpu_set_t processors;
    CPU_ZERO(&processors);
    CPU_SET(index, &processors);
    sched_setaffinity(0, sizeof processors, &processors);
}

void Reap(std::thread thread)
{
    if (!thread.joinable())
        return;
    // A thread that destroys its own object cannot join itself.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

} // namespace

uint32_t GetThreadId()
{
    return static_cast<uint32_t>(gettid());
}

void RegisterMainThread()
{
    uint64_t expected = kNoMainThread;
    gMainThreadId.compare_exchange_strong(expected, GetThreadId());
}

bool IsMainThread()
{
    return gMainThreadId == GetThreadId();
}

CUlThread::CUlThread(const char* name, uint32_t processor) : mName(name), mProcessor(processor) {}

CUlThread::~CUlThread()
{
    RequestStop();
    Wait();
}

bool CUlThread::Start()
{
    return StartAndUnlock(std::unique_lock(mMutex));
}

void CUlThread::Trigger()
{
    std::unique_lock lock(mMutex);
    mRunAgain = true;
    StartAndUnlock(std::move(lock));
}

bool CUlThread::StartAndUnlock(std::unique_lock<std::mutex> lock)
{
    if (mRunning)
        return true;

    // The last thread may have ended without being reaped, and assigning to a joinable std::thread
    // would terminate the process.
    std::thread previous = std::move(mThread);
    mStopRequested = false;
    try {
        mThread = std::thread(&CUlThread::ThreadEntry, this);
        mRunning = true;
    } catch (const std::system_error&) {
        // Reported through the result.
    }
    // Once unlocked, an object that deletes itself may be gone at any moment.
    const bool started = mRunning;
    lock.unlock();
    Reap(std::move(previous));
    return started;
}

void CUlThread::RequestStop()
{
    const std::lock_guard lock(mMutex);
    mStopRequested = true;
    mRunAgain = false;
}

bool CUlThread::IsStopRequested(bool includeRunAgain) const
{
    return mStopRequested || (includeRunAgain && mRunAgain);
}

bool CUlThread::Wait(uint32_t timeoutMs)
{
    std::unique_lock lock(mMutex);
    if (mRunning && IsCurrentThread())
        return true;
    if (!Deadline(timeoutMs).Wait(mEnded, lock, [this] { return !mRunning; }))
        return false;

    // Moved out under the lock, so of several waiters one gets the thread and the others an empty
    // one, which Reap ignores.
    std::thread ended = std::move(mThread);
    lock.unlock();
    Reap(std::move(ended));
    return true;
}

void CUlThread::ThreadEntry()
{
    if (mName && *mName)
        prctl(PR_SET_NAME, mName);
    if (mProcessor > 0)
        BindToProcessor((mProcessor - 1) % kAffinityBits);

    std::unique_lock lock(mMutex);
    mThreadId = GetThreadId();
    do {
        mRunAgain = false;
        lock.unlock();
        Run();
        lock.lock();
        // A stop request ends only the pass it was made in: RequestStop followed by Trigger still
        // gives a full new pass.
        mStopRequested = false;
    } while (mRunAgain);

    Kestrine::CUlSharedObject* const owner = mOwner.exchange(nullptr);
    const bool deleteSelf = mDeleteWhenDone;
    mThreadId = kNoThreadId;
    // Cleared before the object can delete itself, so that its destructor's Wait goes on to detach
    // this thread instead of returning early with mThread still joinable.
    mRunning = false;
    // Sent under the lock, because a waiter may destroy the object as soon as it is unlocked.
    mEnded.notify_all();
    lock.unlock();

    if (owner)
        owner->Release();
    else if (deleteSelf)
        delete this;
}
