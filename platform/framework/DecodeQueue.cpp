#include "platform/framework/DecodeQueue.h"

#include "platform/core/Assertions.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <new>
#include <vector>

namespace TV {
namespace {

using vodurav::threads::AsyncExecutor;
using vodurav::utility::Guid;
using RequestPtr = boost::shared_ptr<IdentifiedDecodeRequest>;

/// An exception from a request's step is that request's failure, and no one else's. `threw`, when
/// given, learns whether it was an exception.
template <class Step>
int RunGuarded(Step step, bool* threw = nullptr)
{
    try {
        return step();
    } catch (const std::bad_alloc&) {
        vodurav::utility::exceptions::ReportGuardedException("DecodeQueue", "RunGuarded");
        if (threw) {
            *threw = true;
        }
        return KVL::kOutOfMemory;
    } catch (...) {
        vodurav::utility::exceptions::ReportGuardedException("DecodeQueue", "RunGuarded");
        if (threw) {
            *threw = true;
        }
        return KVL::kFailure;
    }
}

enum class Stage
{
    Waiting,
    Reading,
    Ready,
    Computing,
    Ending
};

/// Everything but the constant members is guarded by the scheduler's mutex.
struct Job
{
    const Guid identifier;
    const int ioWeight;
    const int cpuWeight;
    RequestPtr request;
    std::vector<RequestPtr> duplicates{};
    Stage stage = Stage::Waiting;
    bool cancelled = false;
    bool initiating = false; ///< A reader holds the request while InitiateIO runs.
    bool ended = false;
};
using JobPtr = std::shared_ptr<Job>;

/// The queue's state, which completions and tasks share with it. Apart from Compare, no code of a
/// request runs under the mutex, its destructor included.
class Scheduler : public std::enable_shared_from_this<Scheduler>
{
public:
    Scheduler(std::shared_ptr<AsyncExecutor> executor, int cpuLimit, int readAheadLimit,
              bool newestFirst)
        : mExecutor(std::move(executor)), mCPULimit(ResolveLimit(cpuLimit)),
          mReadAheadLimit(ResolveLimit(readAheadLimit)), mNewestFirst(newestFirst)
    {}

    void Add(RequestPtr request)
    {
        Guid identifier;
        request->GetIdentifier(identifier);
        auto job = std::make_shared<Job>(
            Job{identifier, request->IOWeight(), request->CPUWeight(), std::move(request)});
        {
            const std::lock_guard lock(mMutex);
            if (const JobPtr original = FindLive(identifier)) {
                original->duplicates.push_back(std::move(job->request));
                return;
            }
            Insert(std::move(job));
        }
        Advance();
    }

    void CancelOne(const Guid& identifier)
    {
        RequestPtr duplicate;
        std::unique_lock lock(mMutex);
        const JobPtr job = FindLive(identifier);
        if (job && !job->duplicates.empty()) {
            duplicate = std::move(job->duplicates.back());
            job->duplicates.pop_back();
        } else if (job) {
            Cancel({job}, lock);
        }
    }

    void CancelAll()
    {
        std::unique_lock lock(mMutex);
        std::vector<JobPtr> live;
        std::copy_if(mJobs.begin(), mJobs.end(), std::back_inserter(live), IsLive);
        Cancel(live, lock);
    }

    void WaitUntilEmpty()
    {
        std::unique_lock lock(mMutex);
        mJobEnded.wait(lock, [this] { return mJobs.empty(); });
    }

private:
    int ResolveLimit(int limit) const
    {
        return limit < 0 ? -limit * mExecutor->GetParallelism() : limit;
    }

    static bool IsLive(const JobPtr& job) { return !job->cancelled && job->stage != Stage::Ending; }

    JobPtr FindLive(const Guid& identifier) const
    {
        const auto found = std::find_if(mJobs.begin(), mJobs.end(), [&](const JobPtr& job) {
            return job->identifier == identifier && IsLive(job);
        });
        return found != mJobs.end() ? *found : nullptr;
    }

    void Insert(JobPtr job)
    {
        const auto later = std::find_if(mJobs.begin(), mJobs.end(), [&](const JobPtr& other) {
            if (other->stage != Stage::Waiting) {
                return false;
            }
            const int order = job->request->Compare(*other->request);
            return order < 0 || (order == 0 && mNewestFirst);
        });
        mJobs.insert(later, std::move(job));
    }

    /// Unlocks. A job with a step running ends when that step does; the others end here.
    void Cancel(const std::vector<JobPtr>& jobs, std::unique_lock<std::mutex>& lock)
    {
        // Reserved first: a cancel that runs out of memory half way would leave jobs marked as
        // ending that nothing ends.
        std::vector<JobPtr> idle;
        std::vector<std::pair<RequestPtr, Stage>> running;
        idle.reserve(jobs.size());
        running.reserve(jobs.size());
        for (const JobPtr& job : jobs) {
            job->cancelled = true;
            if (job->stage == Stage::Waiting || job->stage == Stage::Ready) {
                job->stage = Stage::Ending;
                idle.push_back(job);
            } else {
                running.emplace_back(job->request, job->stage);
            }
        }
        lock.unlock();
        for (const auto& step : running) {
            RunGuarded([&] {
                return step.second == Stage::Reading ? step.first->CancelIO()
                                                     : step.first->CancelDuringCPUProcessing();
            });
        }
        for (const JobPtr& job : idle) {
            Abandon(job, kRequestCancelled);
        }
        Advance();
    }

    /// Moves the first job in `from` on to `to` when the limit has room for it. A job that is too
    /// heavy for the limit still runs, alone.
    JobPtr Promote(Stage from, Stage to)
    {
        const bool reading = to == Stage::Reading;
        const auto weigh = [&](const Job& job) { return reading ? job.ioWeight : job.cpuWeight; };

        const std::lock_guard lock(mMutex);
        JobPtr first;
        int load = 0;
        for (const JobPtr& job : mJobs) {
            if (job->stage == to || (reading && job->stage == Stage::Ready)) {
                load += weigh(*job);
            } else if (job->stage == from && !first) {
                first = job;
            }
        }
        if (!first ||
            (load > 0 && load + weigh(*first) > (reading ? mReadAheadLimit : mCPULimit))) {
            return nullptr;
        }
        first->stage = to;
        return first;
    }

    /// Starts every step that the limits allow.
    void Advance()
    {
        for (;;) {
            if (const JobPtr ready = Promote(Stage::Ready, Stage::Computing)) {
                StartComputing(ready);
            } else if (const JobPtr waiting = Promote(Stage::Waiting, Stage::Reading)) {
                StartReading(waiting);
            } else {
                return;
            }
        }
    }

    /// A job whose step cannot be posted fails, rather than wait for a step that never comes.
    void StartComputing(const JobPtr& job)
    {
        bool threw = false;
        const int result = RunGuarded(
            [&] {
                mExecutor->Post([self = shared_from_this(), job] { self->Compute(job); });
                return KVL::kOk;
            },
            &threw);
        if (threw) {
            Fail(job, result);
        }
    }

    void StartReading(const JobPtr& job)
    {
        // The completion may end the job before InitiateIO has returned.
        RequestPtr request = job->request;
        // A request keeps its completion, which therefore must not keep the request. It works on
        // copies of its captures because ending the job may destroy it.
        const auto completion = [weakSelf = weak_from_this(),
                                 weakJob = std::weak_ptr(job)](int result) {
            const auto self = weakSelf.lock();
            const JobPtr finished = weakJob.lock();
            if (self && finished) {
                self->FinishReading(finished, result);
                self->Advance();
            }
        };
        {
            const std::lock_guard lock(mMutex);
            job->initiating = true;
        }
        bool threw = false;
        const int result = RunGuarded([&] { return request->InitiateIO(completion); }, &threw);
        if (threw) {
            FailReading(job, result);
        } else if (result != KVL::kOk) {
            FinishReading(job, result);
        }
        // A job that ended meanwhile leaves the list only now, so that a waiting thread never
        // finds the request still held here.
        request.reset();
        const std::lock_guard lock(mMutex);
        job->initiating = false;
        if (job->ended) {
            mJobs.remove(job);
            mJobEnded.notify_all();
        }
    }

    void FinishReading(const JobPtr& job, int result)
    {
        {
            const std::lock_guard lock(mMutex);
            if (job->stage != Stage::Reading) {
                return;
            }
            if (!job->cancelled && !KVL::Failed(result)) {
                job->stage = Stage::Ready;
                return;
            }
            job->stage = Stage::Ending;
        }
        Abandon(job, KVL::Failed(result) ? result : kRequestCancelled);
    }

    /// A reading step that threw has told its request nothing, nor will its completion.
    void FailReading(const JobPtr& job, int result)
    {
        {
            const std::lock_guard lock(mMutex);
            if (job->stage != Stage::Reading) {
                return;
            }
            job->stage = Stage::Ending;
        }
        Fail(job, result);
    }

    void Compute(const JobPtr& job)
    {
        std::unique_lock lock(mMutex);
        const bool cancelled = job->cancelled;
        lock.unlock();
        if (cancelled) {
            Abandon(job, kRequestCancelled);
        } else {
            bool threw = false;
            const int result = RunGuarded([&] { return job->request->DoCPUProcessing(); }, &threw);
            if (threw) {
                Fail(job, result);
            } else {
                End(job, result);
            }
        }
        Advance();
    }

    void Abandon(const JobPtr& job, int result)
    {
        RunGuarded([&] { return job->request->Cancel(); });
        End(job, result);
    }

    void Fail(const JobPtr& job, int result)
    {
        RunGuarded([&] {
            job->request->Failed(result);
            return KVL::kOk;
        });
        End(job, result);
    }

    /// The job leaves the list last, so that a waiting thread finds its requests released.
    void End(const JobPtr& job, int result)
    {
        std::unique_lock lock(mMutex);
        job->stage = Stage::Ending;
        lock.unlock();

        for (const RequestPtr& duplicate : job->duplicates) {
            RunGuarded([&] {
                duplicate->PreviouslyCompletedRequestWithSameIdentifier(result);
                return KVL::kOk;
            });
        }
        job->duplicates.clear();
        job->request.reset();

        lock.lock();
        job->ended = true;
        if (!job->initiating) {
            mJobs.remove(job);
            mJobEnded.notify_all();
        }
    }

    const std::shared_ptr<AsyncExecutor> mExecutor;
    const int mCPULimit;
    const int mReadAheadLimit;
    const bool mNewestFirst;

    std::mutex mMutex;
    std::condition_variable mJobEnded;
    std::list<JobPtr> mJobs; ///< In the order in which they are to start.
};

class DecodeQueue final : public IdentifiedDecodeQueue
{
public:
    explicit DecodeQueue(std::shared_ptr<Scheduler> scheduler) : mScheduler(std::move(scheduler)) {}

    /// Short of memory for the flush, the requests run to their ends instead.
    ~DecodeQueue() override
    {
        try {
            FlushRequests();
        } catch (const std::bad_alloc&) {}
        WaitForRequests();
    }

    int QueueRequest(RequestPtr request) override
    {
        if (!request) {
            return KVL::kInvalidArgument;
        }
        try {
            mScheduler->Add(std::move(request));
        } catch (const std::bad_alloc&) {
            return KVL::kOutOfMemory;
        }
        return KVL::kOk;
    }

    void CancelRequest(const Guid& identifier) override { mScheduler->CancelOne(identifier); }
    void FlushRequests() override { mScheduler->CancelAll(); }
    void WaitForRequests() override { mScheduler->WaitUntilEmpty(); }

private:
    const std::shared_ptr<Scheduler> mScheduler;
};

} // namespace

std::shared_ptr<IdentifiedDecodeQueue>
CreateIdentifiedDecodeQueue(std::shared_ptr<AsyncExecutor> executor, int cpuLimit,
                            int readAheadLimit, bool newestFirst)
{
    if (!executor) {
        executor = vodurav::threads::CreateSubExecutor(vodurav::threads::GetCPUBoundExecutor(), 1);
    }
    return std::make_shared<DecodeQueue>(
        std::make_shared<Scheduler>(std::move(executor), cpuLimit, readAheadLimit, newestFirst));
}

} // namespace TV
