// Movies that both roads open give each road's pictures of linear play in any order: the native
// readers, and the movie client where a setting sends the movie to it.
#include "tests/support/FrameOrders.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"

#include <cstring>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

using namespace Testing;

namespace {

struct RoadCase
{
    std::string name;
    std::string options; ///< ffmpeg's, which choose the codec
    std::vector<std::string> road;
    Clip clip = {.width = 64, .height = 48, .frames = 30};
};

const std::vector<std::string> kNative = {"--no-fallback"};
const Clip kDv{.width = 720, .height = 480, .frames = 8, .rate = "30000/1001"};

const RoadCase kCases[] = {
    {"PngNatively", "-c:v png", kNative},
    {"JpegNatively", "-c:v mjpeg", kNative},
    {"JpegThroughTheClient", "-c:v mjpeg", {"--set", "QT.DisableNativeJPEGDecode=true"}},
    // Requests that run ahead tell the server which frames follow: it decodes them ahead, those
    // of a GOP on its way and key frames each on its own thread.
    {"LongGopH264ThroughTheClient", "-c:v libx264 -g 12 -bf 3 -pix_fmt yuv420p", {}},
    {"AllIntraH264ThroughTheClient", "-c:v libx264 -g 1 -pix_fmt yuv420p", {}},
    {"AnimationNatively", "-c:v qtrle -g 1", kNative},
    {"DvNatively", "-c:v dvvideo -pix_fmt yuv411p", kNative, kDv},
    {"LongGopMpeg2Natively", "-c:v mpeg2video -g 12 -bf 2 -tag:v m2v1", kNative},
    // Open GOPs of 12, 3, 1 and 2 frames.
    {"ShortGopsXdcam422Natively",
     "-c:v mpeg2video -pix_fmt yuv422p -g 12 -bf 2 -sc_threshold 1e9 "
     "-force_key_frames expr:eq(n,12)+eq(n,24)+eq(n,27)+eq(n,28) -tag:v xd5e",
     kNative},
};

class SeekOrder : public testing::TestWithParam<RoadCase>
{
protected:
    std::string Frames(const std::vector<std::string>& pick) const
    {
        std::vector<std::string> arguments = {BinFolder() / "solvane"};
        arguments.insert(arguments.end(), GetParam().road.begin(), GetParam().road.end());
        arguments.insert(arguments.end(), {"frames", mMovie, "-o", "-"});
        arguments.insert(arguments.end(), pick.begin(), pick.end());
        const ToolResult result = RunTool(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }

    const ScratchFolder mFolder;
    const std::filesystem::path mMovie = mFolder / "movie.mov";
};

TEST_P(SeekOrder, BackwardShuffledAndJumpingGiveTheFramesOfLinearPlay)
{
    MakeMovie(mMovie, GetParam().clip, GetParam().options);
    const int count = GetParam().clip.frames;
    const std::string linear = Frames({});
    ASSERT_EQ(linear.size() % size_t(count), 0u);
    ASSERT_FALSE(linear.empty());
    const size_t frameSize = linear.size() / size_t(count);

    for (const auto& [name, order] : FrameOrders(count)) {
        if (name == "forward")
            continue; // linear play itself
        const std::string frames = Frames({"--pick", fmt::format("{}", fmt::join(order, ","))});
        ASSERT_EQ(frames.size(), order.size() * frameSize) << name;
        for (size_t at = 0; at < order.size(); ++at)
            EXPECT_TRUE(frames.compare(at * frameSize, frameSize, linear,
                                       size_t(order[at]) * frameSize, frameSize) == 0)
                << name << ": frame " << order[at] << " asked for as number " << at;
    }
}

void PrintTo(const RoadCase& c, std::ostream* stream)
{
    *stream << c.name;
}

INSTANTIATE_TEST_SUITE_P(, SeekOrder, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

/// The 32-bit float samples of a WAV file as solvane writes it.
std::vector<float> WavSamples(const std::string& wav)
{
    const size_t data = wav.find("data");
    std::vector<float> samples(data == std::string::npos ? 0 : (wav.size() - data - 8) / 4);
    std::memcpy(samples.data(), wav.data() + data + 8, samples.size() * sizeof(float));
    return samples;
}

TEST(FallbackSound, ReadFromAnySampleIsThatOfLinearPlay)
{
    // Fragments keep the sound from the native reader.
    const ScratchFolder folder;
    const std::filesystem::path movie =
        MakeSoundMovie(folder / "sound.mp4", 2, 48000, 2,
                       "-c:a mp2 -movflags frag_keyframe+empty_moov -frag_duration 200000");
    const std::vector<float> expected = DecodeSound(movie);
    const auto info = nlohmann::json::parse(ToolOutput({BinFolder() / "solvane", "info", movie}));
    ASSERT_TRUE(info.at("audio").at(0).at("sequential"));
    for (const int start : {5000, 70001, 1, 20000}) {
        const std::vector<float> samples =
            WavSamples(ToolOutput({BinFolder() / "solvane", "audio", movie, "--start",
                                   std::to_string(start), "--count", "9000", "-o", "-"}));
        ASSERT_EQ(samples.size(), 18000u) << start;
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), expected.begin() + 2 * start))
            << start;
    }
}

} // namespace
