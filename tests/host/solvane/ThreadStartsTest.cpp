// Commands in a process whose threads cannot start, from the first one on, then the second on, and
// so on, as in a process short of memory for their stacks: each ends with its work done, or with
// one line that names the movie and the cause, and never hangs or crashes.
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>

using namespace Testing;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

struct Road
{
    Clip clip;
    const char* options;
    const char* command;
};

// The uncompressed, DV, intra and long-GOP readers, and grading.
const Road kRoads[] = {
    {{320, 180, 6}, "-c:v rawvideo -pix_fmt rgb24", "grade"},
    {{320, 180, 12}, "-c:v prores", "frames"},
    {{720, 576, 6}, "-c:v dvvideo -pix_fmt yuv420p", "frames"},
    {{1920, 1080, 12},
     "-c:v mpeg2video -pix_fmt yuv422p -g 6 -bf 2 -b:v 50M -tag:v xd5e",
     "frames"},
};

class ThreadStarts : public testing::Test
{
protected:
    ToolResult Run(const Road& road, const std::filesystem::path& output, int firstFailing) const
    {
        std::vector<std::string> line = {"env",
                                         "LD_PRELOAD=" +
                                             (BinFolder() / "failing_thread_starts.so").string(),
                                         fmt::format("TOVALINE_FAILING_THREAD={}", firstFailing),
                                         "timeout",
                                         "-s",
                                         "KILL",
                                         "60",
                                         BinFolder() / "solvane",
                                         "--no-fallback",
                                         road.command,
                                         mMovie};
        if (std::string_view(road.command) == "grade") {
            line.insert(line.end(), {"--look", mCube});
        }
        line.insert(line.end(), {"-o", output});
        return RunTool(line);
    }

    ScratchFolder mFolder;
    std::filesystem::path mMovie = mFolder / "movie.mov";
    std::filesystem::path mCube = mFolder / "look.cube";
};

TEST_F(ThreadStarts, ACommandWhoseThreadsCannotStartEndsWithAMessageOrItsWork)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime must be loaded before any other library";
#endif
    std::ofstream(mCube) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 0.8 0\n1 0.8 0\n"
                            "0 0 0.6\n1 0 0.6\n0 0.8 0.6\n1 0.8 0.6\n";
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.options);
        MakeMovie(mMovie, road.clip, road.options);
        const auto expected = mFolder / "expected.raw";
        ASSERT_EQ(Run(road, expected, 0).exitCode, 0);
        const std::string whole = ReadFile(expected);
        // Past the threads a run starts, every later one succeeds.
        int successes = 0;
        for (int firstFailing = 1; firstFailing < 400 && successes < 3; ++firstFailing) {
            const auto output = mFolder / "out.raw";
            std::filesystem::remove(output);
            const ToolResult result = Run(road, output, firstFailing);
            successes = result.exitCode == 0 ? successes + 1 : 0;
            if (result.exitCode == 0) {
                EXPECT_EQ(ReadFile(output), whole) << "from thread " << firstFailing;
                continue;
            }
            ASSERT_EQ(result.exitCode, 1) << "from thread " << firstFailing << ": " << result.err;
            EXPECT_THAT(result.err, StartsWith("solvane: " + mMovie.string() + ": "))
                << "from thread " << firstFailing;
            EXPECT_THAT(result.err, HasSubstr("memory")) << "from thread " << firstFailing;
            EXPECT_EQ(std::ranges::count(result.err, '\n'), 1) << result.err;
            EXPECT_FALSE(std::filesystem::exists(output)) << "from thread " << firstFailing;
        }
        EXPECT_EQ(successes, 3);
    }
}

} // namespace
