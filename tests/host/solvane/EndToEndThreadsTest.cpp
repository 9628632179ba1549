// solvane from end to end, named for the thread sanitizer's run: frames with requests running ahead
// (two for each processor) on the native roads and the movie client's, and grading with an engine
// to each core. Every frame is checked against ffmpeg's decoding, or against the frame asked alone.
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <random>

using namespace Testing;

namespace {

/// Each large and fine enough that no two frames are alike.
struct Road
{
    const char* name;
    Clip clip;
    std::string encoding;
    /// How ffmpeg gives the importer's first pixel format.
    std::string decoding;
    bool needsClient = false;
};

const Road kRoads[] = {
    {"ProRes", {.width = 96, .height = 54, .frames = 24}, "-c:v prores", "-c:v v210"},
    {"LongGop",
     {.width = 96, .height = 64, .frames = 40},
     "-c:v mpeg2video -q:v 4 -g 12 -bf 2 -sc_threshold 1e9",
     "-pix_fmt yuv420p"},
    {"MovieClient",
     {.width = 96, .height = 64, .frames = 24},
     "-c:v libx264 -g 10 -bf 2 -crf 10 -pix_fmt yuv420p",
     "-pix_fmt yuv420p",
     true},
};

class EndToEndThreads : public testing::TestWithParam<Road>
{
protected:
    EndToEndThreads() { MakeMovie(mMovie, GetParam().clip, GetParam().encoding); }

    std::string Solvane(const std::string& command, std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), {BinFolder() / "solvane", command, mMovie});
        if (!GetParam().needsClient)
            arguments.insert(arguments.begin() + 1, "--no-fallback");
        const ToolResult result = RunTool(arguments);
        EXPECT_EQ(result.exitCode, 0) << testing::PrintToString(arguments) << result.err;
        return result.out;
    }

    /// The frames of `whole`, of `count` frames, in the order of `pick`.
    static std::string InOrder(const std::string& whole, int count, const std::vector<int>& pick)
    {
        const size_t size = whole.size() / size_t(count);
        std::string picked;
        for (const int frame : pick)
            picked += whole.substr(size_t(frame) * size, size);
        return picked;
    }

    /// Every frame once, shuffled, and some of them again.
    std::vector<int> Shuffled() const
    {
        std::vector<int> pick(size_t(GetParam().clip.frames));
        std::iota(pick.begin(), pick.end(), 0);
        std::ranges::shuffle(pick, std::mt19937(3));
        pick.insert(pick.end(), {pick[4], 0, pick[4]});
        return pick;
    }

    static std::string Join(const std::vector<int>& pick)
    {
        return fmt::format("{}", fmt::join(pick, ","));
    }

    ScratchFolder mFolder;
    const std::filesystem::path mMovie = mFolder / "movie.mov";
};

TEST_P(EndToEndThreads, FramesRunningAheadAreFfmpegsInAnyOrder)
{
    const Road& road = GetParam();
    const std::string expected = DecodeVideo(mMovie, road.decoding);
    ASSERT_FALSE(expected.empty());
    const std::string all = Solvane("frames", {"-o", "-"});
    EXPECT_EQ(all.size(), expected.size());
    EXPECT_TRUE(all == expected);

    const std::vector<int> pick = Shuffled();
    EXPECT_TRUE(Solvane("frames", {"--pick", Join(pick), "-o", "-"}) ==
                InOrder(expected, road.clip.frames, pick));
}

TEST_P(EndToEndThreads, GradingOnEveryCoreGivesEachFrameAsGradedAlone)
{
    const std::filesystem::path cube = mFolder / "look.cube";
    std::ofstream(cube) << "LUT_3D_SIZE 2\n"
                           "0.1 0.0 0.0\n0.9 0.1 0.0\n0.0 0.8 0.1\n1.0 0.9 0.2\n"
                           "0.0 0.2 0.7\n0.8 0.1 0.9\n0.1 0.9 1.0\n0.9 1.0 0.8\n";
    const std::vector<int> pick = Shuffled();
    const std::string all = Solvane("grade", {"--look", cube, "--pick", Join(pick), "-o", "-"});
    const int frames = GetParam().clip.frames;
    ASSERT_EQ(all.size(),
              size_t(GetParam().clip.width) * GetParam().clip.height * 16 * pick.size());
    for (const int at : {1, frames / 2, frames - 1}) {
        EXPECT_TRUE(InOrder(all, int(pick.size()), {at}) ==
                    Solvane("grade", {"--look", cube, "--pick", std::to_string(pick[size_t(at)]),
                                      "-o", "-"}))
            << "frame " << pick[size_t(at)];
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, EndToEndThreads, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& road) { return road.param.name; });

} // namespace
