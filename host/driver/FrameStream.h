// Delivers a pick of frames in its order, with asynchronous requests running ahead.
//
// The asynchronous importer reports no failure: a frame simply never comes, or comes marked as
// failed. Either way the stream then asks synchronously and goes by that answer.
#pragma once

#include "host/driver/AsyncImporter.h"
#include "host/driver/FramePick.h"

#include <deque>

namespace Solvane {

struct FrameStreamOptions
{
    bool synchronous = false; ///< Ask for one frame at a time instead.
    std::chrono::milliseconds patience{3000};
    /// Requests that run ahead, as far as the frame cache holds their frames; 0: two for each
    /// processor. A fixed number keeps the memory of play the same on any number of processors.
    size_t requestsAhead = 0;
};

struct NumberedFrame
{
    int32_t number;
    TV::VideoFrameRef picture;
};

/// How many requests run ahead of the frame that is collected: `requestsAhead`, or two for each
/// processor when it is 0, as far as a quarter of the cache holds their frames of `frameBytes` (0
/// when not known); and a frame for each processor as far as a third of the cache holds them.
size_t ChooseRequestWindow(size_t frameBytes, size_t cacheBudget, size_t processors,
                           size_t requestsAhead);

class FrameStream
{
public:
    /// Throws ImportError when the movie has no frames or the pick reaches past them.
    FrameStream(const Movie& movie, FramePick pick, const FrameFormat& format,
                const FrameStreamOptions& options = {});

    /// Nothing at the end of the pick. Throws ImportError for a frame that cannot be had; the next
    /// call goes on with the frame after it.
    std::optional<NumberedFrame> Next();

    /// How many frames the asynchronous importer failed to deliver.
    int64_t GetMissedCount() const { return mMissedCount; }

private:
    void RequestAhead();
    TV::VideoFrameRef Collect(int32_t frame);
    void Uncache(int32_t frame) const;

    const Movie& mMovie;
    const FramePick mPick;
    const FrameFormat mFormat;
    const FrameStreamOptions mOptions;
    const size_t mWindow;
    std::optional<AsyncImporter> mImporter;
    int64_t mPosition = 0;
    std::deque<ImportResult> mRequests; ///< How the requests from mPosition on were received.
    int64_t mMissedCount = 0;
};

} // namespace Solvane
