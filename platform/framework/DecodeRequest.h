// One frame's work on a decode queue: a reading step, then a computing step.
#pragma once

#include "platform/core/Guid.h"
#include "platform/foundation/Status.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>

namespace TV {

constexpr KVL::Status kServedFromCache = 0x20130001;
constexpr KVL::Status kRequestDropped = KVL::Status(0xA00F0007); ///< Cached or in flight already.
constexpr KVL::Status kRequestCancelled = KVL::Status(0xA0130001);

class DecodeRequest : public boost::enable_shared_from_this<DecodeRequest>
{
public:
    /// Returns 0 when reading has started; the completion is then called once, on any thread, with
    /// its result. After kServedFromCache or a failure it is not called.
    ///
    /// The queue may release the request as soon as the completion is entered. Whoever calls it and
    /// then touches the request must hold shared_from_this().
    virtual int InitiateIO(const boost::function<void(int)>& completion) = 0;

    /// The request's share of the queue's limits on reading ahead and on computing.
    virtual int IOWeight() const { return 1; }
    virtual int CPUWeight() const { return 1; }

    /// Runs after a reading step that did not fail.
    virtual int DoCPUProcessing() = 0;

    /// The request ends without its computing step. No step of it is running.
    virtual int Cancel() { return kRequestCancelled; }
    /// The request ends failed by the queue's doing rather than its own: a step of it threw, or
    /// could not be started for want of memory. Whoever waits for its result is to be told here;
    /// by default it is cancelled. No step of it is running.
    virtual void Failed(int /*result*/) { Cancel(); }
    /// The next two are hints, called while the step runs (or has just ended) on another thread.
    virtual int CancelDuringCPUProcessing() { return kRequestCancelled; }
    virtual int CancelIO() { return kRequestCancelled; }

    /// Negative when this request is to start before the other. Equal ones go in order of arrival.
    virtual int Compare(const DecodeRequest&) const { return 0; }

    virtual ~DecodeRequest() = default;
};

class IdentifiedDecodeRequest : public DecodeRequest
{
public:
    virtual void GetIdentifier(vodurav::utility::Guid& identifier) const = 0;

    /// Called in place of both steps when the request was a duplicate, with the original's result.
    virtual void PreviouslyCompletedRequestWithSameIdentifier(int) {}
};

} // namespace TV
