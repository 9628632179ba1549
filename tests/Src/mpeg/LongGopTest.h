// Long-GOP movies for tests, and the comparison of their frames with ffmpeg's.
#pragma once

#include "host/driver/FrameStream.h"
#include "host/suites/FrameCache.h"
#include "platform/core/Executors.h"
#include "tests/Src/mpeg/MpegTest.h"

#include <fmt/format.h>
#include <numeric>
#include <random>

namespace Testing {

/// The first GOP is closed and has 10 frames; the others are open, have 12 and begin I B B.
inline const std::string kOpenGops = "-g 12 -bf 2 ";

class LongGopTest : public MpegTest
{
protected:
    void Encode(const std::string& options, const Clip& clip = {.frames = 40})
    {
        MakeMovie(mPath, clip, "-c:v mpeg2video -q:v 4 -sc_threshold 1e9 " + options);
    }

    template <class Change>
    void Rewrite(Change change)
    {
        TestMovie movie = LoadMovie(mPath);
        change(movie.tracks.front(), movie);
        WriteMovie(mPath, movie);
    }

    /// Takes ffmpeg's pictures of the movie as it is now for the right ones.
    void DecodeReference(const std::string& layout = "yuv420p")
    {
        mReference = DecodeVideo(mPath, "-pix_fmt " + layout);
    }

    bool IsPicture(int32_t frame, const TV::VideoFrameRef& picture) const
    {
        const std::span<uint8_t> bytes = QB::GetFrameBytes(picture);
        return mReference.compare(size_t(frame) * bytes.size(), bytes.size(),
                                  reinterpret_cast<const char*>(bytes.data()), bytes.size()) == 0;
    }

    /// Forwards, backwards and shuffled; each synchronously and not.
    void ExpectEveryFrameInEveryOrder(int32_t frameCount)
    {
        std::vector<int32_t> forward(frameCount);
        std::iota(forward.begin(), forward.end(), 0);
        std::vector<int32_t> shuffled = forward;
        std::ranges::shuffle(shuffled, std::mt19937(7));
        for (const auto& order : {forward, {forward.rbegin(), forward.rend()}, shuffled}) {
            for (const bool synchronous : {true, false}) {
                const Solvane::Movie movie(*mPlugin, mPath);
                ASSERT_EQ(movie.GetFrameCount(), frameCount);
                Solvane::FrameStream stream(movie, Solvane::FramePick(order),
                                            movie.ChooseFrameFormat(),
                                            {synchronous, std::chrono::seconds(20)});
                while (const auto frame = stream.Next()) {
                    ASSERT_EQ(QB::GetFrameBytes(frame->picture).size() * frameCount,
                              mReference.size());
                    ASSERT_TRUE(IsPicture(frame->number, frame->picture))
                        << frame->number << " in the order that begins " << order[0];
                }
                EXPECT_EQ(stream.GetMissedCount(), 0);
            }
        }
    }

    /// Asks for each frame, twice over and with nothing cached. Those that come must be right.
    std::vector<int32_t> ListFailingFrames(const Solvane::Movie& movie) const
    {
        std::vector<int32_t> failing;
        for (int32_t frame = 0; frame < movie.GetFrameCount(); ++frame) {
            Solvane::FrameCache::Instance().Clear();
            TV::VideoFrameRef picture;
            const ImportResult result =
                movie.TryReadFrame(frame, movie.ChooseFrameFormat(), picture);
            EXPECT_EQ(movie.TryReadFrame(frame, movie.ChooseFrameFormat(), picture), result)
                << frame;
            if (result == ImportResult::Ok)
                EXPECT_TRUE(IsPicture(frame, picture)) << frame;
            else
                failing.push_back(frame);
        }
        return failing;
    }

    /// Asks for every frame at once, ahead. Each must have come when the importer is idle, as its
    /// picture or marked as failed; gives those that failed.
    std::vector<int32_t> ListFailingAhead(const Solvane::Movie& movie) const
    {
        Solvane::FrameCache::Instance().Clear();
        const Solvane::AsyncImporter importer(movie);
        const FrameFormat format = movie.ChooseFrameFormat();
        for (int32_t frame = 0; frame < movie.GetFrameCount(); ++frame)
            importer.InitiateRead(frame, format);
        vodurav::threads::WaitUntilExecutorsAreIdle();
        std::vector<int32_t> failing;
        for (int32_t frame = 0; frame < movie.GetFrameCount(); ++frame) {
            TV::VideoFrameRef picture;
            EXPECT_EQ(importer.GetFrame(frame, format, picture), ImportResult::Ok) << frame;
            if (picture && QB::IsFrameFailed(picture)) {
                failing.push_back(frame);
            } else if (picture) {
                EXPECT_TRUE(IsPicture(frame, picture)) << frame;
            }
        }
        return failing;
    }

    std::string mReference;
};

} // namespace Testing
