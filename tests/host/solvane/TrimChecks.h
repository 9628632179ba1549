// The checks that every trim test makes of a copy: it was written, it holds ffmpeg's pictures of
// the range asked for, and ffprobe reads it at the source's rate.
#pragma once

#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace Testing {

/// Trims `count` frames of `movie` from frame `start` into `copy`, replacing it, and expects the
/// copy to hold those of `pictures`, ffmpeg's checksums of the source's pictures in showing order.
/// A trim that fails is a fatal failure: call it under ASSERT_NO_FATAL_FAILURE.
inline void ExpectTrimHoldsPictures(const std::filesystem::path& movie, int start, int count,
                                    const std::filesystem::path& copy,
                                    const std::vector<std::string>& pictures)
{
    std::filesystem::remove(copy);
    const ToolResult result = RunTrim(movie, start, count, copy);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FrameChecksums(copy, "-fps_mode passthrough"),
              std::vector(pictures.begin() + start, pictures.begin() + start + count));
}

/// Expects ffprobe to read `copy` at `rate` (the source's r_frame_rate) both ways it reads a rate.
inline void ExpectReadAtRate(const std::filesystem::path& copy, const std::string& rate)
{
    EXPECT_EQ(ProbeStreams(copy, "r_frame_rate").at(0), rate);
    EXPECT_EQ(ProbeStreams(copy, "avg_frame_rate").at(0), rate);
}

} // namespace Testing
