// A track whose sample descriptions give pictures of different sizes is told to the host by one
// size, its first description's, and every frame comes at that size: the pictures of another
// size are scaled to it whole, never cropped or left as they are.
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <cmath>
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

using namespace Testing;

namespace {

constexpr int kFrames = 12;

/// The mean difference of two runs of samples of one length.
double MeanDifference(std::string_view a, std::string_view b)
{
    double sum = 0;
    for (size_t at = 0; at < a.size(); ++at)
        sum += std::abs(int(uint8_t(a[at])) - int(uint8_t(b[at])));
    return a.empty() ? 0 : sum / double(a.size());
}

TEST(DescriptionSizes, FramesOfAnotherSizeComeScaledToTheFirstSize)
{
    const ScratchFolder folder;
    // The same moving picture at two sizes of one shape, each with a description of its own.
    const auto make = [&](int width, int height, const char* name) {
        return MakeMovie(folder / name, {.width = width, .height = height, .frames = kFrames},
                         "-c:v libx264 -bf 0 -g 6 -pix_fmt yuv420p");
    };
    const auto small = make(64, 48, "small.mov");
    const auto large = make(128, 96, "large.mov");
    TestMovie movie = LoadMovie(small);
    TestTrack& track = movie.tracks.at(0);
    const TestTrack other = LoadMovie(large).tracks.at(0);
    track.descriptions.push_back(other.descriptions.at(0));
    for (TestSample sample : other.samples) {
        sample.description = 2;
        track.samples.push_back(sample);
    }
    track.edits.clear();
    const auto path = WriteMovie(folder / "movie.mov", movie);

    const auto info = nlohmann::json::parse(ToolOutput({BinFolder() / "solvane", "info", path}));
    ASSERT_EQ(info.at("video").at("width"), 64);
    ASSERT_EQ(info.at("video").at("height"), 48);
    ASSERT_EQ(info.at("video").at("frames"), 2 * kFrames);
    const ToolResult frames =
        RunTool({BinFolder() / "solvane", "frames", path, "--format", "yv12", "-o", "-"});
    ASSERT_EQ(frames.exitCode, 0) << frames.err;
    const size_t frameSize = 64 * 48 * 3 / 2;
    ASSERT_EQ(frames.out.size(), 2 * kFrames * frameSize);

    // ffmpeg's pictures of the first size as they are, and of the other scaled by its own
    // scaler: the two scalers differ a little in their filters, a crop or another picture a lot.
    const std::string asIs = DecodeVideo(small, "-pix_fmt yuv420p");
    const std::string scaled = DecodeVideo(large, "-vf scale=64:48 -pix_fmt yuv420p");
    const std::string cropped = DecodeVideo(large, "-vf crop=64:48:0:0 -pix_fmt yuv420p");
    for (int frame = 0; frame < 2 * kFrames; ++frame) {
        const std::string_view got =
            std::string_view(frames.out).substr(frame * frameSize, frameSize);
        const std::string& reference = frame < kFrames ? asIs : scaled;
        const size_t at = size_t(frame % kFrames) * frameSize;
        const double off = MeanDifference(got, std::string_view(reference).substr(at, frameSize));
        EXPECT_LT(off, 4.0) << frame;
        if (frame >= kFrames) {
            EXPECT_GT(MeanDifference(got, std::string_view(cropped).substr(at, frameSize)), 4 * off)
                << frame;
        }
    }
}

} // namespace
