#include "host/driver/FrameStream.h"

#include "host/driver/ImportError.h"
#include "host/suites/FrameCache.h"
#include "platform/core/Executors.h"
#include "platform/frames/VideoFrames.h"
#include "platform/framework/PixelFormats.h"
#include "platform/mediatypes/FrameLayout.h"

#include <algorithm>
#include <fmt/core.h>
#include <new>

namespace Solvane {
namespace {

constexpr size_t kRequestsPerProcessor = 2;

/// Frames that wait to be collected may fill this fraction of the cache. The rest is for their
/// compressed samples and for what the importer decodes on the way to them.
constexpr size_t kCacheShare = 4;
/// Frames in flight may take this fraction of the cache where that gives more processors a frame
/// to decode: each costs about three times its bytes while it is decoded, the decoder's picture and
/// the importer's state beside the frame.
constexpr size_t kBusyShare = 3;

size_t ChooseWindow(const Movie& movie, const FrameFormat& format, size_t requestsAhead)
{
    const auto layout = zelmediatypes::GetFrameLayout(TV::SDKToBEPixelFormat(format.pixelFormat),
                                                      format.width, format.height);
    size_t processors = 1;
    try {
        processors = size_t(vodurav::threads::GetCPUBoundExecutor()->GetParallelism());
    } catch (const std::bad_alloc&) {
        throw ImportError(movie.GetName(), "the memory for the threads that read it cannot be had",
                          ImportResult::OutOfMemory);
    }
    return ChooseRequestWindow(layout ? layout->size : 0, FrameCache::Instance().GetBudget(),
                               processors, requestsAhead);
}

} // namespace

size_t ChooseRequestWindow(size_t frameBytes, size_t cacheBudget, size_t processors,
                           size_t requestsAhead)
{
    const size_t wanted = requestsAhead > 0 ? requestsAhead : kRequestsPerProcessor * processors;
    if (frameBytes == 0) {
        return std::max<size_t>(wanted, 1);
    }
    // A quarter of the cache held 5 UHD v210 frames and 4 of 1080p float, and 10 of 15 processors
    // had nothing to decode; a frame for each of them took 2.4 and 2.9 times the memory of play.
    const size_t shared = cacheBudget / kCacheShare / frameBytes;
    const size_t busy = cacheBudget / kBusyShare / frameBytes;
    return std::clamp<size_t>(std::max(shared, std::min(processors, busy)), 1,
                              std::max<size_t>(wanted, 1));
}

FrameStream::FrameStream(const Movie& movie, FramePick pick, const FrameFormat& format,
                         const FrameStreamOptions& options)
    : mMovie(movie), mPick(std::move(pick)), mFormat(format), mOptions(options),
      mWindow(ChooseWindow(movie, format, options.requestsAhead))
{
    if (movie.GetFrameCount() == 0) {
        throw ImportError(movie.GetName(), "none of its frames can be read",
                          ImportResult::NoStreams);
    }
    if (mPick.GetHighestFrame() >= movie.GetFrameCount()) {
        throw ImportError(movie.GetName(),
                          fmt::format("there is no frame {} among its {}", mPick.GetHighestFrame(),
                                      movie.GetFrameCount()),
                          ImportResult::IndexPastEnd);
    }
    if (!options.synchronous) {
        mImporter.emplace(movie);
    }
}

std::optional<NumberedFrame> FrameStream::Next()
{
    if (mPosition == mPick.GetCount()) {
        return std::nullopt;
    }
    const int64_t position = mPosition;
    const int32_t frame = mPick.At(position);
    TV::VideoFrameRef picture = mImporter ? Collect(frame) : nullptr;
    ++mPosition;
    if (!picture) {
        picture = mMovie.ReadFrame(frame, mFormat);
    }
    // Its memory then serves the next frame while it is still warm.
    if (!mPick.Recurs(position)) {
        Uncache(frame);
    }
    return NumberedFrame{frame, std::move(picture)};
}

void FrameStream::RequestAhead()
{
    while (mRequests.size() < mWindow && mPosition + std::ssize(mRequests) < mPick.GetCount()) {
        mRequests.push_back(
            mImporter->InitiateRead(mPick.At(mPosition + std::ssize(mRequests)), mFormat));
    }
}

TV::VideoFrameRef FrameStream::Collect(int32_t frame)
{
    RequestAhead();
    const bool accepted = mRequests.front() == ImportResult::Ok;
    mRequests.pop_front();

    TV::VideoFrameRef picture =
        accepted ? mImporter->WaitForFrame(frame, mFormat, mOptions.patience) : nullptr;
    if (picture && !QB::IsFrameFailed(picture)) {
        return picture;
    }
    ++mMissedCount;
    mImporter->CancelRead(frame, mFormat);
    Uncache(frame);
    return nullptr;
}

void FrameStream::Uncache(int32_t frame) const
{
    FrameCache::Instance().Remove({FrameCache::Key::Kind::Frame, mMovie.GetPoolId(), 0, frame});
}

} // namespace Solvane
