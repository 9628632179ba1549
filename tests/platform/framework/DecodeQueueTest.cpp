/*
 * Drives the decode queue through its stages: waiting, reading, waiting to decode, decoding. In
 * the first part all runs on one thread. Requests log each step and store the completion of their
 * read, the test calls that completion when it likes, and decoding runs when the test calls RunAll
 * on a hand-driven executor, so the order of the log is exact. The last part uses real executors
 * and eight threads, and checks by counting that no request is lost or kept.
 */
#include "platform/framework/DecodeQueue.h"

#include <boost/make_shared.hpp>
#include <deque>
#include <gmock/gmock.h>
#include <random>

using namespace vodurav::threads;
using testing::ElementsAre;
using vodurav::utility::Guid;

namespace {

Guid IdentifierOf(int number)
{
    return {uint32_t(number)};
}

/// Runs its tasks only when told to, so that a test can stand between two steps.
class ManualExecutor final : public AsyncExecutor
{
public:
    void Post(Task task) override
    {
        if (refusing) {
            throw std::bad_alloc();
        }
        mTasks.push_back(std::move(task));
    }
    int GetParallelism() const override { return 1; }

    void RunAll()
    {
        // A task leaves the queue after it has run. It may post further tasks meanwhile: appending
        // to a deque keeps references to its elements valid, and the loop runs the new tasks too.
        for (; !mTasks.empty(); mTasks.pop_front()) {
            mTasks.front()();
        }
    }

    bool refusing = false; ///< As when short of memory.

private:
    std::deque<Task> mTasks;
};

class NumberedRequest : public TV::IdentifiedDecodeRequest
{
public:
    explicit NumberedRequest(int number) : mNumber(number) {}
    void GetIdentifier(Guid& identifier) const override { identifier = IdentifierOf(mNumber); }

protected:
    const int mNumber;
};

class DecodeQueue : public testing::Test
{
protected:
    static constexpr int kThrow = 1;
    static constexpr int kReadShortOfMemory = 2;
    static constexpr int kDecodeShortOfMemory = 3;

    /// Writes each of its steps into the test's log.
    class Request final : public NumberedRequest
    {
    public:
        Request(DecodeQueue& test, int number, int ioResult)
            : NumberedRequest(number), mTest(test), mIOResult(ioResult)
        {}

        // Stores the completion in place of a real read, so the test decides when and in which
        // order reads end. The two throwing cases leave before that and have no completion to
        // call.
        int InitiateIO(const boost::function<void(int)>& completion) override
        {
            Log("read");
            if (mIOResult == kThrow) {
                throw std::runtime_error("boom");
            }
            if (mIOResult == kReadShortOfMemory) {
                throw std::bad_alloc();
            }
            mTest.mCompletions[mNumber] = completion;
            // The case that fails in decoding must first read successfully.
            return mIOResult == kDecodeShortOfMemory ? KVL::kOk : mIOResult;
        }
        int DoCPUProcessing() override
        {
            if (mIOResult == kDecodeShortOfMemory) {
                throw std::bad_alloc();
            }
            return Log("decode");
        }
        void Failed(int result) override
        {
            // Any other result is logged as "?", so an unexpected status breaks the comparison.
            Log(result == KVL::kOutOfMemory ? "short" : result == KVL::kFailure ? "failed" : "?");
        }
        int Cancel() override { return Log("cancel"); }
        int CancelIO() override { return Log("cancelIO"); }
        void PreviouslyCompletedRequestWithSameIdentifier(int) override { Log("duplicate"); }

    private:
        int Log(const char* step)
        {
            mTest.mLog.push_back(step + std::to_string(mNumber));
            return KVL::kOk;
        }

        DecodeQueue& mTest;
        const int mIOResult;
    };

    // Queueing succeeds even when the read fails at once: the failure is reported to the request
    // and not to the caller.
    void Queue(int number, int ioResult = KVL::kOk)
    {
        EXPECT_EQ(mQueue->QueueRequest(boost::make_shared<Request>(*this, number, ioResult)),
                  KVL::kOk);
    }

    // Empties the log as well, so each expectation covers the steps since the last one.
    std::vector<std::string> TakeLog() { return std::exchange(mLog, {}); }

    std::vector<std::string> mLog;
    std::map<int, boost::function<void(int)>> mCompletions;
    // Members are destroyed in reverse order, so the fixture drops its queue before the log that
    // the requests write to.
    const std::shared_ptr<ManualExecutor> mExecutor = std::make_shared<ManualExecutor>();
    const std::shared_ptr<TV::IdentifiedDecodeQueue> mQueue =
        TV::CreateIdentifiedDecodeQueue(mExecutor);
};

} // namespace

TEST_F(DecodeQueue, ReadsAheadOfDecodingButOnlySoFar)
{
    for (const int number : {1, 2, 3, 4}) {
        Queue(number);
    }
    EXPECT_THAT(TakeLog(), ElementsAre("read1", "read2"));
    // Request 1 goes to the executor and makes room for read3. The end of read 2 makes none,
    // because 2 still waits behind 1. Once decode1 is done, 2 moves up and read4 can start.
    mCompletions[1](KVL::kOk);
    mCompletions[2](KVL::kOk);
    EXPECT_THAT(TakeLog(), ElementsAre("read3"));
    mExecutor->RunAll();
    EXPECT_THAT(TakeLog(), ElementsAre("decode1", "read4", "decode2"));
    // Read 4 ends before read 3, and decoding follows the order in which reads end, not the order
    // of queueing.
    mCompletions[4](KVL::kOk);
    mCompletions[3](KVL::kOk);
    mExecutor->RunAll();
    EXPECT_THAT(TakeLog(), ElementsAre("decode4", "decode3"));
}

TEST_F(DecodeQueue, AFailedReadEndsOnlyItsOwnRequest)
{
    Queue(1, KVL::kOutOfMemory);
    Queue(2, kThrow);
    Queue(3);
    mCompletions[3](TV::kRequestDropped);
    // Data from the cache needs no completion: the request goes on to decoding from the return
    // value alone.
    Queue(4, TV::kServedFromCache);
    mExecutor->RunAll();
    EXPECT_THAT(TakeLog(), ElementsAre("read1", "cancel1", "read2", "failed2", "read3", "cancel3",
                                       "read4", "decode4"));
}

// Short of memory, a step that cannot be posted or that throws ends its request as failed, and
// says why: the request's owner would otherwise wait for it for ever.
TEST_F(DecodeQueue, AStepThatRunsShortOfMemoryFailsItsRequestAndNoOther)
{
    Queue(1, kReadShortOfMemory);
    Queue(2);
    Queue(3, kDecodeShortOfMemory);
    // The completion's attempt to post the decoding now throws. The error must end request 2 and
    // not escape to the reader that called the completion.
    mExecutor->refusing = true;
    mCompletions[2](KVL::kOk);
    mExecutor->refusing = false;
    mCompletions[3](KVL::kOk);
    mExecutor->RunAll();
    // Shows that the three failed requests gave back their places, since a fourth is still read
    // and decoded.
    Queue(4);
    mCompletions[4](KVL::kOk);
    mExecutor->RunAll();
    mQueue->WaitForRequests();
    EXPECT_THAT(TakeLog(), ElementsAre("read1", "short1", "read2", "read3", "short2", "short3",
                                       "read4", "decode4"));
}

TEST_F(DecodeQueue, DuplicatesShareTheWorkUntilTheLastIsCancelled)
{
    for (int i = 0; i < 3; ++i) {
        Queue(1);
    }
    // Takes one of three requests away. Of the two left, one does the decoding and the other is
    // told of the result as a duplicate.
    mQueue->CancelRequest(IdentifierOf(1));
    mCompletions[1](KVL::kOk);
    mExecutor->RunAll();
    EXPECT_THAT(TakeLog(), ElementsAre("read1", "decode1", "duplicate1"));
}

TEST_F(DecodeQueue, AskingAgainAfterACancelIsNoDuplicate)
{
    Queue(1);
    // Copied because the next Queue(1) overwrites this entry of the map.
    const auto cancelledRead = mCompletions[1];
    mQueue->CancelRequest(IdentifierOf(1));
    Queue(1);
    // The cancelled read reports success, yet its request ends with cancel1. It must not be taken
    // for the new request with the same identifier.
    cancelledRead(KVL::kOk);
    mCompletions[1](KVL::kOk);
    mExecutor->RunAll();
    EXPECT_THAT(TakeLog(), ElementsAre("read1", "cancelIO1", "read1", "cancel1", "decode1"));
}

TEST_F(DecodeQueue, AFlushReachesEveryStage)
{
    Queue(1, TV::kServedFromCache);
    Queue(2, TV::kServedFromCache);
    Queue(3);
    Queue(4);
    // At this point 1 is posted to the executor, 2 is read and waits behind it, 3 is reading and 4
    // waits to read. The log so far is discarded.
    TakeLog();
    mQueue->FlushRequests();
    // Requests 2 and 4 are cancelled by the flush itself. Request 3 has to wait for its read to
    // end, and 1 for its posted task to run.
    mCompletions[3](KVL::kOk);
    mExecutor->RunAll();
    EXPECT_THAT(TakeLog(), ElementsAre("cancelIO3", "cancel2", "cancel4", "cancel3", "cancel1"));
}

namespace {

struct Tally
{
    std::atomic<int> alive = 0;
    std::atomic<int> decoded = 0;
};

/// Reads on the reader threads, and keeps its completion as the real requests do.
class BusyRequest final : public NumberedRequest
{
public:
    BusyRequest(Tally& tally, int number) : NumberedRequest(number), mTally(tally)
    {
        ++mTally.alive;
    }
    ~BusyRequest() override { --mTally.alive; }

    int InitiateIO(const boost::function<void(int)>& completion) override
    {
        // If the completion in turn owns the request, the two keep each other alive until one lets
        // go. The check that alive returns to 0 would reveal such a cycle.
        mCompletion = completion;
        // Captures a bare pointer, so the queue has to keep the request alive until the completion
        // has been called.
        GetFileReadExecutor()->Post([this] {
            // A plain int, written on a reader thread and read while decoding. It relies on the
            // queue to order the read before the decoding.
            mData = 1;
            mCompletion(KVL::kOk);
        });
        return KVL::kOk;
    }

    int DoCPUProcessing() override
    {
        mTally.decoded += mData;
        return KVL::kOk;
    }

private:
    Tally& mTally;
    boost::function<void(int)> mCompletion;
    int mData = 0;
};

} // namespace

TEST(DecodeQueueThreads, RequestsCancelsAndFlushesFromEightThreadsLeaveNothingBehind)
{
    Tally tally;
    const auto queue = TV::CreateIdentifiedDecodeQueue(
        CreateSubExecutor(GetCPUBoundExecutor(), kParentParallelism));
    std::vector<std::jthread> threads;
    for (unsigned seed = 0; seed < 8; ++seed) {
        threads.emplace_back([&, seed] {
            std::mt19937 random(seed);
            for (int i = 0; i < 1000; ++i) {
                queue->QueueRequest(boost::make_shared<BusyRequest>(tally, int(random() % 64)));
                // Identifiers up to 127 are drawn but those queued end at 63, so about half of the
                // cancels name a request that does not exist.
                queue->CancelRequest(IdentifierOf(int(random() % 128)));
                if (random() % 100 == 0) {
                    queue->FlushRequests();
                }
            }
        });
    }
    // Destroying the threads joins them, so nothing is queued any more when the wait begins.
    threads.clear();
    queue->WaitForRequests();
    // The wait has to cover the release of the requests too, since their destructors write to the
    // tally on this stack.
    EXPECT_EQ(tally.alive, 0);

    for (int round = 0; round < 200; ++round) {
        tally.decoded = 0;
        for (int number = 0; number < 5; ++number) {
            queue->QueueRequest(boost::make_shared<BusyRequest>(tally, number));
        }
        queue->WaitForRequests();
        // The five identifiers differ, so no request is served as a duplicate and each one
        // decodes. This also shows that the queue still works after the flushes.
        ASSERT_EQ(tally.decoded, 5);
        ASSERT_EQ(tally.alive, 0);
    }
}
