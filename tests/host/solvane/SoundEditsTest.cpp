// Uncompressed sound whose track has several edits, as editors write them: each edit plays its
// media to the sample, a piece begun inside a packet and ended inside another, an empty edit is
// silence and an edit may go back in the media. Tracks of 3 to 16 channels, which are a stream for
// each channel, and stereo, at several movie time scales; the sound expected is ffmpeg's decoding
// of the unedited movie, cut by hand where the edits say.
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>

using namespace Testing;

namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 75; ///< 3 seconds at 25 frames a second
constexpr int kSamplesPerFrame = kRate / 25;

/// An edit in sample frames: its length, and the media's frame it begins at (-1 for silence).
struct SampleEdit
{
    int64_t length;
    int64_t media;
};

struct SoundEditsCase
{
    const char* name;
    const char* codec;
    int channels;
    uint32_t movieTimeScale; ///< each edit's length is whole units of it
    std::vector<SampleEdit> edits;
};

const SoundEditsCase kCases[] = {
    // The second edit begins far into the media, at a packet's start.
    {"TwoEdits", "pcm_s24le", 4, 1000, {{48000, 0}, {48000, 96000}}},
    {"ThreeEditsInsidePackets",
     "pcm_s16le",
     8,
     kRate,
     {{30001, 777}, {9611, 60000}, {40000, 5000}}},
    {"EmptyFirst", "pcm_f32le", 16, 600, {{33600, -1}, {48000, 1234}, {24000, 100000}}},
    {"BackAfterEmpty",
     "pcm_s16be",
     3,
     kRate,
     {{12345, -1}, {20000, 70000}, {15000, 100}, {333, 130000}}},
    {"EmptyBetween", "pcm_s24le", 5, 90000, {{36000, 2047}, {4000, -1}, {24000, 1}}},
    // Stereo, on the other road, by the same rules.
    {"Stereo", "pcm_s24le", 2, kRate, {{30001, 777}, {9611, 60000}, {40000, 5000}}},
};

/// The host's samples of one stream, interleaved, as solvane reads them.
std::vector<float> ReadSound(const std::filesystem::path& movie, int stream)
{
    const std::string wav = ToolOutput(
        {BinFolder() / "solvane", "audio", movie, "--stream", std::to_string(stream), "-o", "-"});
    const size_t data = wav.find("data");
    std::vector<float> samples(data == std::string::npos ? 0 : (wav.size() - data - 8) / 4);
    std::memcpy(samples.data(), wav.data() + data + 8, samples.size() * sizeof(float));
    return samples;
}

class SoundEdits : public testing::TestWithParam<SoundEditsCase>
{
protected:
    const ScratchFolder mFolder;
};

TEST_P(SoundEdits, PlayTheirMediaToTheSample)
{
    const SoundEditsCase& test = GetParam();
    const std::filesystem::path made = mFolder / "made.mov";
    MakeMovie(made, {.width = 64, .height = 48, .frames = kFrames},
              fmt::format("{} -c:v libx264 -bf 3 -g 12 -pix_fmt yuv420p -c:a {}",
                          SoundInput(test.channels, kRate, 3), test.codec));
    const std::vector<float> source = DecodeSound(made);
    const auto channels = size_t(test.channels);
    ASSERT_EQ(source.size(), size_t(3 * kRate) * channels);

    TestMovie edited = LoadMovie(made);
    const uint32_t before = edited.timeScale;
    edited.timeScale = test.movieTimeScale;
    TestTrack* sound = nullptr;
    for (TestTrack& track : edited.tracks) {
        for (TestEdit& edit : track.edits)
            edit.duration = uint32_t(uint64_t(edit.duration) * test.movieTimeScale / before);
        if (track.mediaType == "soun")
            sound = &track;
    }
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->timeScale, uint32_t(kRate));
    sound->edits.clear();
    // What the movie plays, channel after channel, up to where its pictures end.
    std::vector<std::vector<float>> expected(channels);
    for (const SampleEdit& edit : test.edits) {
        ASSERT_EQ(edit.length * test.movieTimeScale % kRate, 0) << edit.length;
        sound->edits.push_back(
            {uint32_t(edit.length * test.movieTimeScale / kRate), int32_t(edit.media)});
        for (size_t channel = 0; channel < channels; ++channel) {
            for (int64_t at = 0; at < edit.length; ++at)
                expected[channel].push_back(
                    edit.media < 0 ? 0.0f
                                   : source.at(size_t(edit.media + at) * channels + channel));
        }
    }
    for (std::vector<float>& channel : expected)
        channel.resize(std::min(channel.size(), size_t(kFrames * kSamplesPerFrame)));
    const size_t length = expected[0].size();
    const auto silenceBefore = size_t(test.edits.front().media < 0 ? test.edits.front().length : 0);
    const std::filesystem::path movie = WriteMovie(mFolder / "movie.mov", edited);

    const nlohmann::json info =
        nlohmann::json::parse(ToolOutput({BinFolder() / "solvane", "info", movie}));
    const bool isSplit = test.channels != 2;
    ASSERT_EQ(info.at("audio").size(), isSplit ? channels : 1u);
    EXPECT_EQ(info.at("video").at("frames").get<int>(), kFrames);
    EXPECT_EQ(info.at("audio").at(0).at("samples").get<size_t>(), length);
    // The first and last channels, each a stream of its own where the track is split.
    // `count` samples from `from`, and after them only as much silence as `silent`; a copy's
    // sound may end where the rest of its range is silence.
    const auto compare = [&](const std::vector<float>& read, size_t stride, size_t channel,
                             size_t from, size_t count, std::optional<size_t> silent = {}) {
        size_t needed = count;
        while (silent && needed > 0 && expected[channel][from + needed - 1] == 0.0f)
            --needed;
        ASSERT_GE(read.size(), needed * stride);
        ASSERT_LE(read.size(), (count + silent.value_or(0)) * stride);
        int wrong = 0;
        for (size_t at = 0; at < read.size() / stride; ++at) {
            const float got = read[at * stride + (isSplit ? 0 : channel)];
            const float want = at < count ? expected[channel][from + at] : 0.0f;
            if (got != want && ++wrong <= 3)
                ADD_FAILURE() << "channel " << channel << ", sample " << from + at << ": " << got
                              << " for " << want;
        }
    };
    for (const size_t channel : {size_t(0), channels - 1}) {
        SCOPED_TRACE(fmt::format("channel {}", channel));
        compare(ReadSound(movie, isSplit ? int(channel) : 0), isSplit ? 1 : channels, channel, 0,
                length);
    }

    // A trim either holds exactly those samples of its range, or is refused with its cause.
    for (const auto& [start, count] :
         {std::pair{0, 10}, {0, 3}, {12, 19}, {15, 5}, {30, 25}, {62, 13}}) {
        SCOPED_TRACE(fmt::format("trim of {} frames from {}", count, start));
        const std::filesystem::path copy = mFolder / fmt::format("trim-{}-{}.mov", start, count);
        const ToolResult trim = RunTrim(movie, start, count, copy);
        if (trim.exitCode != 0) {
            EXPECT_EQ(trim.exitCode, 1) << trim.err;
            EXPECT_NE(trim.err.find("no copy of the sound track, without re-encoding, plays its "
                                    "samples past its first edit as the movie does"),
                      std::string::npos)
                << trim.err;
            EXPECT_FALSE(std::filesystem::exists(copy));
            continue;
        }
        const auto from = size_t(start * kSamplesPerFrame);
        const auto range = size_t(count * kSamplesPerFrame);
        const nlohmann::json copied =
            nlohmann::json::parse(ToolOutput({BinFolder() / "solvane", "info", copy}));
        // A range before the sound begins, or after its end, holds none.
        if (from >= length || from + range <= silenceBefore) {
            EXPECT_TRUE(copied.at("audio").empty()) << copied.dump();
            continue;
        }
        const size_t samples = std::min(range, length - from);
        compare(ReadSound(copy, 0), isSplit ? 1 : channels, 0, from, samples, range - samples);
    }
}

// Compressed sound after an empty first edit lasts until its edits end: the empty edit counted
// once, whether the edit after it ends inside the media or reaches past the media's end.
TEST(SoundEditsAfterEmpty, LastUntilTheirEditsEnd)
{
    const ScratchFolder folder;
    const std::filesystem::path made = folder / "made.mov";
    MakeMovie(made, {.width = 64, .height = 48, .frames = kFrames},
              fmt::format("{} -c:v libx264 -pix_fmt yuv420p -c:a aac", SoundInput(4, kRate, 2)));
    // In milliseconds, the media's time in samples; 1024 is the encoder's priming.
    for (const auto& [empty, shown, expected] :
         {std::tuple{500, 1000, 72000}, {500, 2000, 120000}, {700, 1200, 91200}}) {
        SCOPED_TRACE(fmt::format("{} ms empty, then {} ms", empty, shown));
        TestMovie edited = LoadMovie(made);
        edited.timeScale = 1000;
        for (TestTrack& track : edited.tracks) {
            if (track.mediaType == "soun")
                track.edits = {{uint32_t(empty), -1}, {uint32_t(shown), 1024}};
            else
                for (TestEdit& edit : track.edits)
                    edit.duration = uint32_t(kFrames * 40);
        }
        const std::filesystem::path movie = WriteMovie(folder / "movie.mov", edited);
        const nlohmann::json info =
            nlohmann::json::parse(ToolOutput({BinFolder() / "solvane", "info", movie}));
        ASSERT_EQ(info.at("audio").size(), 4u) << info.dump();
        EXPECT_EQ(info.at("audio").at(0).at("samples").get<int>(), expected);
        const std::vector<float> read = ReadSound(movie, 0);
        ASSERT_EQ(read.size(), size_t(expected));
        // The sound is heard up to its end.
        EXPECT_GT(*std::ranges::max_element(read.begin() + expected - 1000, read.end()), 0.1f);
    }
}

// Uncompressed sound whose edits the host lays out, in a file cut short: the sound ends where the
// chunks that the file holds whole end, as it does without edits, and is read to that end. An
// edit that runs past them ends there, and the edits after it are not heard; the host counted the
// edits' whole length and failed the read at its end ("the audio ends early"). Reference:
// ffmpeg's decoding of the uncut movie's media, laid out by hand as the edits say, up to the last
// sample frame of the chunks that lie whole in the cut file, by ffprobe's offsets and sizes.
TEST(SoundEditsCutShort, EndWhereTheFileEnds)
{
    const ScratchFolder folder;
    const struct
    {
        const char* codec;
        int channels;
        int rate;
        std::vector<SampleEdit> edits; ///< at 1/1000, each a whole number of milliseconds
        uint64_t cut;                  ///< bytes taken off the file's end
    } sources[] = {
        // The media edit ends early, the silence before it kept.
        {"pcm_s16le", 2, 44100, {{11025, -1}, {30870, 1000}}, 60000},
        // The first edit ends early; the second, which goes back, is not heard.
        {"pcm_s16le", 2, 44100, {{13230, 0}, {26460, 500}}, 170000},
        // The second ends early.
        {"pcm_s16le", 2, 44100, {{13230, 0}, {26460, 500}}, 100000},
        {"pcm_s24be", 1, 48000, {{9600, -1}, {38400, 2345}}, 40000},
        // Four channels, read on the movie client, which counted the edits' whole length.
        {"pcm_s16le", 4, 44100, {{11025, -1}, {30870, 1000}}, 120000},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(fmt::format("{}, {} channels at {}, {} bytes cut", source.codec,
                                 source.channels, source.rate, source.cut));
        const std::filesystem::path made = folder / "made.mov";
        std::filesystem::remove(made);
        MakeSoundMovie(made, source.channels, source.rate, 1, fmt::format("-c:a {}", source.codec));
        const auto channels = size_t(source.channels);
        const std::vector<float> media = DecodeSound(made, 0, {}, "-ignore_editlist 1");
        TestMovie edited = LoadMovie(made);
        ASSERT_EQ(edited.tracks.size(), 1u);
        edited.timeScale = 1000;
        edited.headerFirst = true;
        edited.tracks[0].edits.clear();
        for (const SampleEdit& edit : source.edits) {
            ASSERT_EQ(edit.length * 1000 % source.rate, 0);
            edited.tracks[0].edits.push_back(
                {uint32_t(edit.length * 1000 / source.rate), int32_t(edit.media)});
        }
        const std::filesystem::path movie = WriteMovie(folder / "movie.mov", edited);
        // The media's sample frames that lie whole in the cut file.
        const uint64_t size = std::filesystem::file_size(movie) - source.cut;
        const size_t frameBytes =
            channels * (std::string_view(source.codec) == "pcm_s24be" ? 3 : 2);
        size_t held = 0;
        // Held here: a loop over a member of a temporary reads it after its end.
        const TestMovie written = LoadMovie(movie);
        for (const TestSample& chunk : written.tracks.at(0).samples) {
            if (chunk.offset + chunk.bytes.size() > size)
                break;
            held += chunk.bytes.size() / frameBytes;
        }
        ASSERT_LT(held, media.size() / channels);
        std::vector<float> expected;
        for (const SampleEdit& edit : source.edits) {
            if (edit.media < 0) {
                expected.resize(expected.size() + size_t(edit.length) * channels, 0.0f);
                continue;
            }
            const size_t end = std::min(size_t(edit.media + edit.length), held);
            expected.insert(expected.end(),
                            media.begin() + ptrdiff_t(size_t(edit.media) * channels),
                            media.begin() + ptrdiff_t(end * channels));
            if (end < size_t(edit.media + edit.length))
                break;
        }
        std::filesystem::resize_file(movie, size);
        const nlohmann::json info =
            nlohmann::json::parse(ToolOutput({BinFolder() / "solvane", "info", movie}));
        EXPECT_EQ(info.at("audio").at(0).at("samples").get<size_t>(), expected.size() / channels);
        const ToolResult read = RunTool({BinFolder() / "solvane", "audio", movie, "-o", "-"});
        ASSERT_EQ(read.exitCode, 0) << read.err;
        // A copy of the last samples held whole is made; one of a range past them is refused,
        // with the cause, and leaves nothing.
        const auto count = int(expected.size() / channels);
        const std::filesystem::path copy = folder / "copy.mov";
        for (const auto& [start, length] : {std::pair{count - 200, 200}, {count - 1, 2}}) {
            SCOPED_TRACE(fmt::format("trim of {} from {}", length, start));
            std::filesystem::remove(copy);
            const ToolResult trim = RunTrim(movie, start, length, copy);
            if (start + length <= count) {
                ASSERT_EQ(trim.exitCode, 0) << trim.err;
                const nlohmann::json copied =
                    nlohmann::json::parse(ToolOutput({BinFolder() / "solvane", "info", copy}));
                EXPECT_EQ(copied.at("audio").at(0).at("samples").get<int>(), length);
                continue;
            }
            EXPECT_EQ(trim.exitCode, 1);
            EXPECT_NE(trim.err.find(fmt::format("sample frames {} to {} are not all in the movie, "
                                                "which has {} (result 3)",
                                                start, start + length - 1, count)),
                      std::string::npos)
                << trim.err;
            EXPECT_FALSE(std::filesystem::exists(copy));
        }
        // Sound of other than two channels is split, a stream for each channel.
        if (channels == 2) {
            EXPECT_TRUE(ReadSound(movie, 0) == expected);
            continue;
        }
        for (size_t channel = 0; channel < channels; channel += std::max<size_t>(channels - 1, 1)) {
            std::vector<float> one;
            for (size_t at = channel; at < expected.size(); at += channels)
                one.push_back(expected[at]);
            EXPECT_TRUE(ReadSound(movie, int(channel)) == one) << "channel " << channel;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, SoundEdits, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SoundEditsCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
