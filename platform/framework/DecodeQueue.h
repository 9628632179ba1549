// Runs decode requests so that later ones are read while earlier ones are decoded.
#pragma once

#include "platform/core/Executors.h"
#include "platform/framework/DecodeRequest.h"

#include <boost/shared_ptr.hpp>

namespace TV {

/// Any thread may call it, except from within a request's step. Destruction flushes and waits.
class IdentifiedDecodeQueue
{
public:
    virtual ~IdentifiedDecodeQueue() = default;

    /// Negative when not accepted. A request with the identifier of an unfinished one is accepted
    /// but not run.
    virtual int QueueRequest(boost::shared_ptr<IdentifiedDecodeRequest> request) = 0;

    /// Takes back one request with this identifier; the work stops when none is left.
    virtual void CancelRequest(const vodurav::utility::Guid& identifier) = 0;

    /// Cancels every request, without waiting.
    virtual void FlushRequests() = 0;

    /// Returns once the queue has let go of every request.
    virtual void WaitForRequests() = 0;
};

/// A negative limit is that many times the executor's parallelism.
constexpr int kOnePerThread = -1;
constexpr int kTwoPerThread = -2;

/// `cpuLimit` bounds the weight of the requests that compute at once, and `readAheadLimit` that of
/// those being read or waiting to compute. `newestFirst` reverses the order of arrival. Without an
/// executor the computing steps run one at a time.
std::shared_ptr<IdentifiedDecodeQueue>
CreateIdentifiedDecodeQueue(std::shared_ptr<vodurav::threads::AsyncExecutor> executor,
                            int cpuLimit = kOnePerThread, int readAheadLimit = kTwoPerThread,
                            bool newestFirst = false);

} // namespace TV
