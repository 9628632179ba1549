// One frame asked for with each allocation of the host's call failing in turn.
#pragma once

#include "host/driver/AsyncImporter.h"
#include "host/suites/FrameCache.h"
#include "tests/support/FailingAllocations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace Testing {

/// Asks a fresh importer for the frame with the first, second, ... allocation of the call on this
/// thread failing, until a call in which none failed. Whichever fails, the host must be told that
/// the request failed for want of memory, or its frame must come, right (by `isRight`) or marked
/// failed: a request taken and then dropped leaves the host waiting.
inline void
ExpectEachFailingRequestToEnd(const Solvane::Movie& movie, int32_t frame, const FrameFormat& format,
                              const std::function<bool(const TV::VideoFrameRef&)>& isRight,
                              const std::string& what)
{
    bool reachedTheEnd = false;
    bool isRefused = false;
    for (int failing = 0; failing < 400 && !reachedTheEnd; ++failing) {
        Solvane::FrameCache::Instance().Clear();
        const Solvane::AsyncImporter importer(movie);
        tAllocationsBeforeFailure = failing;
        const ImportResult result = importer.InitiateRead(frame, format);
        reachedTheEnd = tAllocationsBeforeFailure >= 0;
        tAllocationsBeforeFailure = -1;
        if (result != ImportResult::Ok) {
            EXPECT_EQ(result, ImportResult::OutOfMemory) << what << ", allocation " << failing;
            isRefused = true;
            continue;
        }
        const TV::VideoFrameRef picture =
            importer.WaitForFrame(frame, format, std::chrono::seconds(5));
        ASSERT_TRUE(picture) << what << ", allocation " << failing;
        EXPECT_TRUE(QB::IsFrameFailed(picture) || isRight(picture))
            << what << ", allocation " << failing;
    }
    EXPECT_TRUE(reachedTheEnd) << what;
    // Somewhere the request itself cannot be taken, and the host must hear so.
    EXPECT_TRUE(isRefused) << what;
}

/// The same for the synchronous read that the host falls back to: whichever allocation of it fails,
/// the frame is right, or the answer is "out of memory". Another answer would tell the host that
/// the file is damaged.
inline void ExpectEachFailingReadToEnd(const Solvane::Movie& movie, int32_t frame,
                                       const FrameFormat& format,
                                       const std::function<bool(const TV::VideoFrameRef&)>& isRight,
                                       const std::string& what)
{
    bool reachedTheEnd = false;
    for (int failing = 0; failing < 400 && !reachedTheEnd; ++failing) {
        Solvane::FrameCache::Instance().Clear();
        TV::VideoFrameRef picture;
        tAllocationsBeforeFailure = failing;
        const ImportResult result = movie.TryReadFrame(frame, format, picture);
        reachedTheEnd = tAllocationsBeforeFailure >= 0;
        tAllocationsBeforeFailure = -1;
        if (result == ImportResult::Ok) {
            EXPECT_TRUE(isRight(picture)) << what << ", allocation " << failing;
        } else {
            EXPECT_EQ(result, ImportResult::OutOfMemory) << what << ", allocation " << failing;
        }
    }
    EXPECT_TRUE(reachedTheEnd) << what;
}

} // namespace Testing
