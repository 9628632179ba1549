#include "engine/foundation/object/CUlSharedObject.h"
#include "engine/foundation/threads/CUlReadWriteLock.h"
#include "engine/foundation/threads/CUlThread.h"
#include "tests/support/Eventually.h"
#include "tests/support/FailingAllocations.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <functional>
#include <future>

using namespace std::chrono_literals;
using Testing::Eventually;

namespace {

template <class Work>
auto OnAnotherThread(Work work)
{
    return std::async(std::launch::async, work).get();
}

class Worker : public CUlThread
{
public:
    explicit Worker(std::function<void(Worker&)> work, uint32_t processor = 0)
        : CUlThread("Worker", processor), mWork(std::move(work))
    {}

    ~Worker() override
    {
        RequestStop();
        Wait();
    }

private:
    void Run() override { mWork(*this); }

    std::function<void(Worker&)> mWork;
};

TEST(LockThreads, MutexIsRecursiveAndExcludesOthersUntilTheLastUnlock)
{
    CUlMutex mutex;
    const auto otherGetsIt = [&] {
        return OnAnotherThread([&] { return mutex.Lock(5) && (mutex.Unlock(), true); });
    };
    ASSERT_TRUE(mutex.Lock());
    ASSERT_TRUE(mutex.Lock(0));
    mutex.Unlock();
    EXPECT_FALSE(otherGetsIt());
    mutex.Unlock();
    EXPECT_TRUE(otherGetsIt());
}

TEST(LockThreads, OnlyTheSoleReaderMayWrite)
{
    CUlReadWriteLock lock;
    const auto otherReads = [&] {
        return OnAnotherThread([&] { return lock.LockRead(5) && (lock.UnlockRead(), true); });
    };
    const CUlReadGuard reading(lock);
    EXPECT_FALSE(OnAnotherThread([&] { return lock.UnlockRead(), lock.LockWrite(5); }));
    EXPECT_TRUE(otherReads()) << "a writer that gave up still blocks readers";

    ASSERT_TRUE(lock.LockWrite(0));
    EXPECT_FALSE(otherReads());
    lock.UnlockWrite();
}

TEST(LockThreads, AReaderReadsAgainWhileAWriterWaitsForIt)
{
    CUlReadWriteLock lock;
    lock.LockRead();
    std::jthread writer([&] { const CUlWriteGuard writing(lock); });
    EXPECT_TRUE(Eventually([&] {
        return !OnAnotherThread([&] { return lock.LockRead(1) && (lock.UnlockRead(), true); });
    }));

    EXPECT_TRUE(lock.LockRead(1000));
    lock.UnlockRead();
    lock.UnlockRead();
}

// Destructors take read locks to tell listeners, and must not throw for want of memory.
TEST(LockThreads, AReaderThatCannotBeRecordedStillKeepsWritersOut)
{
    if (!Testing::kAllocationsCanFail) {
        GTEST_SKIP() << "the sanitizer's allocator does not fail on purpose";
    }
    CUlReadWriteLock lock;
    const auto otherWrites = [&] {
        return OnAnotherThread([&] { return lock.LockWrite(5) && (lock.UnlockWrite(), true); });
    };
    Testing::tAllocationsBeforeFailure = 0;
    EXPECT_NO_THROW(EXPECT_TRUE(lock.LockRead()));
    Testing::tAllocationsBeforeFailure = -1;
    EXPECT_TRUE(lock.LockRead(0));
    lock.UnlockRead();
    EXPECT_FALSE(otherWrites());
    EXPECT_FALSE(OnAnotherThread([&] { return lock.LockRead(5); }));
    lock.UnlockRead();
    EXPECT_TRUE(otherWrites());
}

TEST(LockThreads, ReadersNeverSeeHalfAWrite)
{
    CUlReadWriteLock lock;
    int first = 0, second = 0;
    const auto work = [&] {
        for (int i = 0; i < 300; ++i) {
            {
                const CUlWriteGuard writing(lock);
                second = ++first;
            }
            const CUlReadGuard reading(lock);
            EXPECT_EQ(first, second);
        }
    };
    {
        const std::jthread a(work), b(work), c(work);
    }
    EXPECT_EQ(second, 900);
}

TEST(WorkerThreads, StopEndsOnePassAndTheThreadStartsAgain)
{
    std::atomic<int> passes = 0;
    Worker worker([&](Worker& self) {
        EXPECT_TRUE(self.IsCurrentThread() && self.Wait());
        ++passes;
        Eventually([&] { return self.IsStopRequested(); });
    });
    for (int run = 1; run <= 2; ++run) {
        EXPECT_TRUE(worker.Start() && worker.Start());
        EXPECT_FALSE(worker.Wait(20));
        worker.RequestStop();
        EXPECT_TRUE(worker.Wait());
        EXPECT_FALSE(worker.IsRunning() || worker.IsStopRequested());
        EXPECT_EQ(passes, run);
    }
}

TEST(WorkerThreads, ATriggerAtTheEndOfAPassIsNotLost)
{
    std::atomic<int> asked = 0, seen = 0;
    Worker worker([&](Worker&) { seen = asked.load(); });
    while (asked < 500) {
        ++asked;
        worker.Trigger();
        // Only a busy wait triggers again while the thread is still on its way out.
        for (int spin = 0; spin < 100'000 && seen != asked;)
            ++spin;
        ASSERT_TRUE(Eventually([&] { return seen == asked; }));
    }
}

TEST(WorkerThreads, DestructionWaitsForAPassThatIgnoresTheStopRequest)
{
    bool finished = false;
    Worker([&](Worker&) {
        std::this_thread::sleep_for(600ms);
        finished = true;
    }).Start();
    EXPECT_TRUE(finished);
}

TEST(WorkerThreads, AThreadCanDestroyItselfOrItsOwner)
{
    struct Owner : Kestrine::CUlSharedObject
    {
        explicit Owner(std::function<void(Worker&)> work) : worker(std::move(work)) {}
        Worker worker;
    };
    const auto token = std::make_shared<int>();

    auto* const loner = new Worker([token](Worker&) {});
    loner->SetDeleteWhenDone(true);
    loner->Start();
    auto* const owner = new Owner([token](Worker&) {});
    owner->worker.SetOwner(owner);
    owner->worker.Start();

    EXPECT_TRUE(Eventually([&] { return token.use_count() == 1; }));
}

TEST(WorkerThreads, ProcessorNumbersCountFromOneAndWrapAt32)
{
    cpu_set_t allowed, bound;
    sched_getaffinity(0, sizeof allowed, &allowed);
    uint32_t first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;

    for (const uint32_t number : {first + 1, first + 33}) {
        Worker([&](Worker&) { sched_getaffinity(0, sizeof bound, &bound); }, number).Start();
        EXPECT_TRUE(CPU_ISSET(first, &bound));
        EXPECT_EQ(CPU_COUNT(&bound), first < 32 ? 1 : CPU_COUNT(&allowed));
    }
}

TEST(WorkerThreads, TheFirstThreadToRegisterIsTheMainThread)
{
    RegisterMainThread();
    EXPECT_FALSE(OnAnotherThread([] { return RegisterMainThread(), IsMainThread(); }));
    EXPECT_TRUE(IsMainThread());
}

} // namespace
