// The sound of trims through solvane: each of the copy's streams is one of the source's sound
// tracks over the range, sample for sample as ffmpeg decodes that track where the movie places
// it beside its pictures, and as ffprobe counts it.
#include "tests/host/solvane/TrimChecks.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

using namespace Testing;

namespace {

class TrimSound : public testing::Test
{
protected:
    /// What solvane says of the movie; `road` holds its options that choose the importer's road.
    static nlohmann::json Info(const std::filesystem::path& movie,
                               const std::vector<std::string>& road = {})
    {
        return nlohmann::json::parse(Solvane(road, {"info", movie}));
    }

    /// The host's samples of one stream, interleaved, as solvane reads them.
    static std::vector<float> Read(const std::filesystem::path& movie, int stream,
                                   const std::vector<std::string>& road = {})
    {
        const std::string wav =
            Solvane(road, {"audio", movie, "--stream", std::to_string(stream), "-o", "-"});
        const size_t data = wav.find("data");
        std::vector<float> samples(data == std::string::npos ? 0 : (wav.size() - data - 8) / 4);
        std::memcpy(samples.data(), wav.data() + data + 8, samples.size() * sizeof(float));
        return samples;
    }

    /// The sound that the movie's sound track holds, interleaved, as ffmpeg decodes every packet
    /// whatever the edit says, from the sample that the edit begins with: what the host reads
    /// where the edit ends short of the media by less than the movie's units, of which libavformat
    /// leaves out a last packet that begins after the edit.
    static std::vector<float> DecodeTrackSound(const std::filesystem::path& movie, int channels)
    {
        const TestMovie loaded = LoadMovie(movie);
        const auto track = std::find_if(loaded.tracks.begin(), loaded.tracks.end(),
                                        [](const TestTrack& t) { return t.mediaType == "soun"; });
        EXPECT_NE(track, loaded.tracks.end());
        if (track == loaded.tracks.end() || track->edits.empty())
            return {};
        std::vector<float> sound = DecodeSound(movie, 0, {}, "-ignore_editlist 1");
        const auto skipped = size_t(std::max(track->edits.back().mediaTime, 0)) * size_t(channels);
        sound.erase(sound.begin(), sound.begin() + ptrdiff_t(std::min(skipped, sound.size())));
        return sound;
    }

    static std::string Solvane(const std::vector<std::string>& road,
                               std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), road.begin(), road.end());
        arguments.insert(arguments.begin(), BinFolder() / "solvane");
        return ToolOutput(arguments);
    }

    void Trim(const std::filesystem::path& movie, int start, int count,
              const std::filesystem::path& copy) const
    {
        std::filesystem::remove(copy);
        const ToolResult result = RunTrim(movie, start, count, copy);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }

    const ScratchFolder mFolder;
};

// A copy holds the sound tracks that sound over its range, as a copy of a range before a movie's
// one sound track begins holds none: a track that ends before the range, or begins after it,
// is left out, and the others keep their order.
TEST_F(TrimSound, ARangeWhollyOutsideASoundTrackLeavesItOutAndKeepsTheOthers)
{
    constexpr int kRate = 25;
    const struct
    {
        int channels;
        int rate;
        double from; ///< seconds, where it begins in the movie
        double lasts;
    } tracks[] = {{1, 48000, 0, 1}, {2, 44100, 2, 1}};
    std::string options;
    for (const auto& track : tracks) {
        options += fmt::format("-itsoffset {} {}", track.from,
                               SoundInput(track.channels, track.rate, track.lasts));
    }
    // Without the noise that AAC's decoder substitutes for some bands, which counts on from the
    // stream's start, a copy's samples are its source's from its range's first on.
    const std::filesystem::path movie =
        MakeMovie(mFolder / "movie.mov", {.width = 34, .height = 18, .frames = 75},
                  options + "-map 0 -map 1 -map 2 -disposition:a default -c:v libx264 -bf 2 "
                            "-c:a aac -aac_pns 0");
    const nlohmann::json source = Info(movie);
    ASSERT_EQ(source.at("audio").size(), 2u);
    std::vector<std::vector<float>> decoded;
    for (int track = 0; track < 2; ++track)
        decoded.push_back(DecodeSoundBesidePictures(movie, track));

    const std::filesystem::path copy = mFolder / "copy.mov";
    const struct
    {
        int start;
        int count;
        std::vector<int> kept; ///< the source's sound tracks that the copy holds, in order
    } ranges[] = {
        {5, 10, {0}},  // before the second begins
        {20, 10, {0}}, // over the first one's end
        {55, 10, {1}}, // after the first ends
        {30, 10, {}},  // between them
        {10, 50, {0, 1}},
    };
    for (const auto& [start, count, kept] : ranges) {
        SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
        Trim(movie, start, count, copy);
        const nlohmann::json trimmed = Info(copy);
        EXPECT_EQ(trimmed.at("video").at("frames"), count);
        ASSERT_EQ(trimmed.at("audio").size(), kept.size());
        ASSERT_EQ(ProbeStreams(copy, "codec_type").size(), kept.size() + 1);
        for (size_t stream = 0; stream < kept.size(); ++stream) {
            SCOPED_TRACE(stream);
            const auto& track = tracks[kept[stream]];
            const nlohmann::json& audio = trimmed.at("audio")[stream];
            EXPECT_EQ(audio.at("channels"), track.channels);
            EXPECT_EQ(audio.at("rate"), track.rate);
            const std::vector<float> read = Read(copy, int(stream));
            ASSERT_EQ(read.size(), audio.at("samples").get<size_t>() * size_t(track.channels));
            // No sound outlasts the range.
            EXPECT_LE(audio.at("samples").get<int64_t>(),
                      std::llround(double(count) * track.rate / kRate));
            const std::vector<float>& whole = decoded[size_t(kept[stream])];
            const auto from =
                size_t(std::llround(double(start) * track.rate / kRate)) * size_t(track.channels);
            ASSERT_LE(from + read.size(), whole.size());
            for (size_t at = 0; at < read.size(); ++at)
                ASSERT_EQ(read[at], whole[from + at]) << at;
        }
    }
}

// A copy's sound lasts as long as its pictures, to the sample that their length gives at the
// sound's rate, wherever the range begins, and holds what it states: a sound's own rounding of
// the range's ends made some copies a sample longer than their pictures. The movie's units,
// coarser than the samples, cannot state every count of them: a sound that begins after the
// range does, whose silence before it is rounded too, may end a sample short of them.
TEST_F(TrimSound, ACopysSoundLastsAsLongAsItsPictures)
{
    const struct
    {
        const char* name;
        int rate;
        std::string options;
    } sources[] = {
        {"alac.mov", 44100, "-c:a alac"},
        {"alac-fragments.mov", 44100, "-c:a alac -f mov -movflags +dash"},
        {"late-alac.mov", 48000, "-c:a alac"},
    };
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        const std::string late = source.rate == 48000 ? "-itsoffset 0.1371 " : "";
        const std::filesystem::path movie = MakeMovie(
            mFolder / source.name, {.width = 34, .height = 18, .frames = 90, .rate = "30000/1001"},
            late + SoundInput(1, source.rate, 3.5) + "-c:v libx264 -bf 2 -g 12 " + source.options);
        for (const int start : {0, 1, 5, 33, 77}) {
            SCOPED_TRACE(start);
            Trim(movie, start, 13, copy);
            const double pictures = std::stod(ProbeStreams(copy, "duration").at(0));
            const int64_t samples = Info(copy).at("audio").at(0).at("samples");
            const int64_t expected = std::llround(pictures * source.rate);
            const bool hasGap = std::stoll(ProbeStreams(copy, "duration_ts").at(1)) < samples;
            EXPECT_LE(samples, expected);
            EXPECT_GE(samples, expected - (hasGap ? 1 : 0));
            EXPECT_EQ(hasGap, !late.empty() && start < 5);
            EXPECT_EQ(Read(copy, 0).size(), size_t(samples));
        }
    }
}

// Pictures whose times a time scale that cannot state the rate rounds (20 units and now and then
// 21 for 29.97 at 600) are copied re-timed onto the frames, and the copy's sound lasts as long as
// those frames do at the rate, to the nearest sample, as the source gives it beside them: not as
// the rounded times of the source's pictures span, 8 samples short over five frames or 78 long
// over a picture of 21 units. Reference: ffmpeg's decoding of the copy, counted, ffprobe's length
// of its sound, and the rate.
TEST_F(TrimSound, ACopysSoundLastsItsFramesWherePictureTimesRoundOffTheRate)
{
    const struct
    {
        const char* name;
        const char* rate;
        int64_t numerator, denominator;
        int timeScale;
        int sampleRate;
        const char* options;
    } sources[] = {
        {"pcm.mov", "30000/1001", 30000, 1001, 600, 48000, "-c:v prores_ks -c:a pcm_s16le"},
        {"aac.mov", "30000/1001", 30000, 1001, 600, 48000, "-c:v prores_ks -c:a aac -aac_pns 0"},
        {"h264.mov", "30000/1001", 30000, 1001, 600, 44100,
         "-c:v libx264 -bf 0 -g 1 -c:a pcm_s24le"},
        {"pcm-at-1000.mov", "24000/1001", 24000, 1001, 1000, 48000,
         "-c:v prores_ks -c:a pcm_s16le"},
    };
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        const std::filesystem::path movie = MakeMovie(
            mFolder / source.name, {.width = 34, .height = 18, .frames = 90, .rate = source.rate},
            fmt::format("{} {} -video_track_timescale {} -movie_timescale {}",
                        SoundInput(1, source.sampleRate, 4), source.options, source.timeScale,
                        source.timeScale));
        for (const auto& [start, count] :
             {std::pair{0, 5}, {20, 5}, {24, 1}, {25, 30}, {3, 13}, {70, 20}}) {
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            Trim(movie, start, count, copy);
            const int64_t frames =
                (2 * int64_t{count} * source.denominator * source.sampleRate + source.numerator) /
                (2 * source.numerator);
            // ffmpeg plays the last AAC packet on past the edit's end, which ffprobe counts.
            EXPECT_EQ(std::stoll(ProbeStreams(copy, "duration_ts").at(1)), frames);
            if (std::string_view(source.options).find("pcm") != std::string_view::npos) {
                EXPECT_EQ(std::ssize(Ffmpeg({"-i", copy}, "-map 0:a:0 -f s16le", {"-"})) / 2,
                          frames);
            }
            EXPECT_EQ(Info(copy).at("audio").at(0).at("samples"), frames);
        }
    }
}

// A copy of a movie's last frames holds the sound that the host reads beside them in the source,
// which it cuts where the pictures end by their times: a coarse time scale ends them before the
// last frame does at the rate (41 frames of 24 in thousandths end at 1708, not 1708.33), and a
// copy that lasted its frames at the rate held 15 samples at 44.1 kHz that the host never reads
// there. Where the source's pictures end later than the frames the copy lasts its frames.
// Reference: ffmpeg's decoding of the source's sound beside its pictures, cut where ffprobe ends
// them, from the host's time of the range's first frame.
TEST_F(TrimSound, ACopyOfTheLastFramesEndsWhereTheHostsSoundOfTheSourceEnds)
{
    const struct
    {
        const char* rate;
        int64_t numerator, denominator;
        int frames;
        int timeScale;
        int sampleRate;
        const char* codec;
        int bFrames;
        bool endsShort; ///< whether the source's pictures end before its frames do at the rate
    } sources[] = {
        {"24", 24, 1, 41, 1000, 44100, "pcm_s16le", 2, true},
        {"24", 24, 1, 41, 1000, 48000, "aac -aac_pns 0", 2, true},
        {"24000/1001", 24000, 1001, 37, 600, 32000, "pcm_s24le", 0, false},
        {"30000/1001", 30000, 1001, 37, 1000, 48000, "pcm_s16le", 0, true},
        {"25", 25, 1, 37, 2997, 32000, "pcm_s16le", 0, false},
        {"60000/1001", 60000, 1001, 37, 24000, 44100, "pcm_s16le", 0, true},
    };
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(fmt::format("{} at {}, {} B frames, {} at {}", source.rate, source.timeScale,
                                 source.bFrames, source.codec, source.sampleRate));
        const std::filesystem::path movie =
            MakeMovie(mFolder / "movie.mov",
                      {.width = 34, .height = 18, .frames = source.frames, .rate = source.rate},
                      fmt::format("{} -c:v libx264 -bf {} -c:a {} -video_track_timescale {}",
                                  SoundInput(1, source.sampleRate, 3), source.bFrames, source.codec,
                                  source.timeScale));
        ASSERT_EQ(std::stoll(ProbeStreams(movie, "duration_ts").at(0)) * source.numerator <
                      int64_t{source.frames} * source.denominator * source.timeScale,
                  source.endsShort);
        const std::vector<float> whole = DecodeSoundBesidePictures(movie);
        ASSERT_EQ(std::ssize(whole), Info(movie).at("audio").at(0).at("samples"));
        const bool isUncompressed = std::string_view(source.codec).starts_with("pcm");
        for (const int count : {1, 10}) {
            const int start = source.frames - count;
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            Trim(movie, start, count, copy);
            const auto at = [&](int64_t frame) {
                return (2 * frame * source.denominator * source.sampleRate + source.numerator) /
                       (2 * source.numerator);
            };
            const int64_t from = at(start);
            const int64_t expected = std::min(at(count), std::ssize(whole) - from);
            EXPECT_EQ(Info(copy).at("audio").at(0).at("samples"), expected);
            if (isUncompressed) {
                const std::vector<float> read = Read(copy, 0);
                ASSERT_EQ(std::ssize(read), expected);
                EXPECT_TRUE(std::equal(read.begin(), read.end(), whole.begin() + from));
                EXPECT_EQ(std::stoll(ProbeStreams(copy, "duration_ts").at(1)), expected);
            }
        }
    }
}

// A copy's sound begins when the host's first frame of the range does: where a time scale
// cannot state the frames (29.97 at 600 rounds them to 20 or 21 units), the stored time of the
// range's first picture lies up to half a unit off its frame's, and the sound copied from there
// began as many samples off (+21 at frame 37, -18 at 61). Reference: ffmpeg's decoding of the
// source's sound from the frame's time at the rate, to the nearest sample.
TEST_F(TrimSound, ACopysSoundBeginsAtItsFirstFramesTimeAtEveryTimeScale)
{
    constexpr int kSampleRate = 48000;
    const struct
    {
        const char* rate;
        int64_t numerator, denominator;
    } rates[] = {
        {"24000/1001", 24000, 1001}, {"30000/1001", 30000, 1001}, {"60000/1001", 60000, 1001}};
    const struct
    {
        const char* name;
        const char* options;
        std::vector<int> timeScales;
    } codecs[] = {
        {"pcm", "-c:v libx264 -bf 2 -g 30 -pix_fmt yuv420p -c:a pcm_s16le", {600, 1000, 90000}},
        {"aac",
         "-c:v libx264 -bf 2 -g 30 -pix_fmt yuv420p -c:a aac -aac_pns 0",
         {600, 1000, 90000}},
    };
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& codec : codecs) {
        for (const int timeScale : codec.timeScales) {
            for (const auto& rate : rates) {
                SCOPED_TRACE(fmt::format("{} at {}, {}", rate.rate, timeScale, codec.name));
                const std::filesystem::path movie =
                    MakeMovie(mFolder / "movie.mov",
                              {.width = 64, .height = 48, .frames = 100, .rate = rate.rate},
                              fmt::format("{} {} -video_track_timescale {}",
                                          SoundInput(1, kSampleRate, 5), codec.options, timeScale));
                const std::vector<float> whole = DecodeSoundBesidePictures(movie);
                for (const auto& [start, count] :
                     {std::pair{37, 3}, {61, 5}, {70, 7}, {13, 1}, {0, 4}}) {
                    SCOPED_TRACE(testing::Message() << start << " + " << count);
                    Trim(movie, start, count, copy);
                    const auto at = [&](int64_t frame) {
                        return (2 * frame * rate.denominator * kSampleRate + rate.numerator) /
                               (2 * rate.numerator);
                    };
                    const std::vector<float> read = Read(copy, 0);
                    EXPECT_EQ(std::ssize(read), at(count));
                    const auto from = size_t(at(start));
                    ASSERT_LE(from + read.size(), whole.size());
                    for (size_t sample = 0; sample < read.size(); ++sample)
                        ASSERT_EQ(read[sample], whole[from + sample]) << sample;
                }
            }
        }
    }
}

// Fragments whose uncompressed sound was moved a little later leave a gap after its first packet,
// which a reader plays as silence: the copy keeps it, sample for sample as ffmpeg places the
// sound, whether the range begins before the gap, within it or after it, or ends within a gap
// (packets of 1024 samples moved on by 480 from the sixth and by 9600 more from the thirteenth:
// frame 9 lies within that gap at each rate), in samples of every size and kind.
TEST_F(TrimSound, AGapBetweenPacketsOfUncompressedSoundStaysInTheCopy)
{
    const std::string apart =
        "-bsf:a setts=ts=TS+if(gte(N\\,5)\\,480\\,0)+if(gte(N\\,12)\\,9600\\,0) ";
    const struct
    {
        std::string codec;
        int channels;
        int rate;
        std::string pictureRate;
        std::string moved = "0.0101";
        std::string retimed;
    } sources[] = {{"pcm_s16le", 1, 44100, "25"},
                   {"pcm_s24le", 6, 48000, "24"},
                   {"pcm_s16be", 2, 48000, "30000/1001"},
                   {"pcm_u8", 1, 44100, "25"},
                   {"pcm_s24be", 2, 48000, "25", "0", apart},
                   {"pcm_f32le", 1, 48000, "30", "0", apart},
                   {"pcm_u8", 1, 48000, "25", "0", apart},
                   {"pcm_f64le", 2, 48000, "24", "0", apart}};
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path movie = mFolder / "fragments.mov";
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(source.codec);
        std::filesystem::remove(made);
        std::filesystem::remove(movie);
        MakeMovie(made, {.width = 34, .height = 18, .frames = 40, .rate = source.pictureRate},
                  SoundInput(source.channels, source.rate, 1.6) + "-c:v prores_ks -c:a " +
                      source.codec);
        Ffmpeg({"-i", made, "-itsoffset", source.moved, "-i", made},
               "-map 0:v -map 1:a -c copy " + source.retimed +
                   "-movflags +frag_keyframe+empty_moov",
               {movie});
        const std::vector<float> sound = DecodeSoundBesidePictures(movie);
        const auto [numerator, denominator] = [&] {
            const size_t slash = source.pictureRate.find('/');
            return slash == std::string::npos
                       ? std::pair{std::stoll(source.pictureRate), 1ll}
                       : std::pair{std::stoll(source.pictureRate.substr(0, slash)),
                                   std::stoll(source.pictureRate.substr(slash + 1))};
        }();
        const auto inSamples = [&](int frames) {
            return size_t(std::llround(double(frames) * source.rate * double(denominator) /
                                       double(numerator))) *
                   size_t(source.channels);
        };
        for (const auto& [start, count] : {std::pair{0, 10}, {0, 1}, {3, 5}, {9, 5}, {20, 7}}) {
            SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
            Trim(movie, start, count, copy);
            const std::vector<float> kept = DecodeSoundBesidePictures(copy);
            ASSERT_EQ(kept.size(), inSamples(count));
            EXPECT_TRUE(std::equal(kept.begin(), kept.end(), sound.begin() + inSamples(start)));
            EXPECT_EQ(Read(copy, 0), kept);
        }
    }
}

// Uncompressed sound keeps its samples in a copy however they are stored: big-endian, 24-bit,
// one track for each channel, as cameras write them, and tracks that store theirs otherwise, beside
// H.264 whose B frames leave the copy a picture after its range, from a key frame or from within a
// GOP. Each of the copy's streams is the source's over the range, sample for sample by ffmpeg and
// by the host, beside the source's pictures of the range by ffmpeg's framemd5.
TEST_F(TrimSound, UncompressedSoundKeepsItsSamplesHoweverTheyAreStored)
{
    constexpr int kRate = 25;
    constexpr int kSoundRate = 48000;
    const struct
    {
        const char* name;
        int tracks;
        int channels; ///< of each track
        std::string options;
        int start;
    } sources[] = {
        {"two mono 16-bit big-endian tracks", 2, 1, "-c:a pcm_s16be -g 12", 5},
        {"two mono 16-bit little-endian tracks", 2, 1, "-c:a pcm_s16le -g 12", 5},
        {"16-bit little-endian beside 24-bit big-endian", 2, 1,
         "-c:a:0 pcm_s16le -c:a:1 pcm_s24be -g 12", 5},
        {"32-bit float beside 16-bit big-endian, 1/90000", 2, 1,
         "-c:a:0 pcm_f32le -c:a:1 pcm_s16be -g 12 -video_track_timescale 90000", 7},
        {"24-bit big-endian stereo", 1, 2, "-c:a pcm_s24be", 0},
        {"24-bit big-endian stereo, 1/600", 1, 2, "-c:a pcm_s24be -video_track_timescale 600", 0},
    };
    constexpr int kCount = 10;
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        // A track for each channel holds that channel of a stereo sound, so that no two are alike.
        const std::string tracks =
            source.tracks == 1
                ? SoundInput(source.channels, kSoundRate, 2) + "-map 0 -map 1"
                : SoundInput(2, kSoundRate, 2) +
                      "-filter_complex [1:a]channelsplit=channel_layout=stereo[l][r] "
                      "-map 0:v -map [l] -map [r]";
        const std::filesystem::path movie =
            MakeMovie(mFolder / "stored.mov",
                      {.width = 34, .height = 18, .frames = 40, .rate = "25", .numbered = true},
                      tracks + " -disposition:a default -c:v libx264 -bf 2 " + source.options);
        Trim(movie, source.start, kCount, copy);
        const std::vector<std::string> pictures = FrameChecksums(movie);
        ASSERT_GE(pictures.size(), size_t(source.start + kCount));
        ASSERT_TRUE(AreDistinct(pictures));
        EXPECT_EQ(FrameChecksums(copy),
                  std::vector<std::string>(pictures.begin() + source.start,
                                           pictures.begin() + source.start + kCount));
        ASSERT_EQ(Info(copy).at("audio").size(), size_t(source.tracks));
        const auto from = size_t(source.start * kSoundRate / kRate * source.channels);
        const auto length = size_t(kCount * kSoundRate / kRate * source.channels);
        for (int track = 0; track < source.tracks; ++track) {
            SCOPED_TRACE(track);
            const std::vector<float> whole = DecodeSoundBesidePictures(movie, track);
            const std::vector<float> kept = DecodeSoundBesidePictures(copy, track);
            ASSERT_EQ(kept.size(), length);
            ASSERT_GE(whole.size(), from + length);
            EXPECT_TRUE(std::equal(kept.begin(), kept.end(), whole.begin() + ptrdiff_t(from)));
            const std::vector<float> read = Read(copy, track);
            const std::vector<float> readWhole = Read(movie, track);
            ASSERT_EQ(read.size(), length);
            ASSERT_GE(readWhole.size(), from + length);
            EXPECT_TRUE(std::equal(read.begin(), read.end(), readWhole.begin() + ptrdiff_t(from)));
        }
    }
}

// Without an edit, pictures that B frames reorder are shown from their first composition time,
// and the sound beside them begins there: the movie's sound and a copy of a range of it put the
// same samples beside each frame, those that ffmpeg's times place there, on both sound roads and
// in several time scales. Reference: ffmpeg's decoding from the first picture's time by ffprobe.
TEST_F(TrimSound, WithoutAnEditTheMovieAndItsCopyPlaceTheSameSoundBesideEachFrame)
{
    const struct
    {
        const char* name;
        std::string options;
    } sources[] = {
        {"pcm.mov", "-c:a pcm_s16le -bf 3"},
        {"pcm-600.mov", "-c:a pcm_s24le -bf 2 -video_track_timescale 600"},
        {"pcm-90000.mov", "-c:a pcm_s16le -bf 3 -video_track_timescale 90000"},
        {"alac-1000.mov", "-c:a alac -bf 3 -video_track_timescale 1000"},
    };
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        const std::filesystem::path movie = MakeMovie(
            mFolder / source.name, {.width = 34, .height = 18, .frames = 50, .rate = "25"},
            SoundInput(2, 48000, 2.5) + "-c:v libx264 -use_editlist 0 " + source.options);
        ASSERT_GT(FindFirstPictureInSamples(movie), 0);
        const std::vector<float> whole = Read(movie, 0);
        const std::vector<float> expected = DecodeSoundBesidePictures(movie);
        ASSERT_GE(expected.size(), whole.size());
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), expected.begin()));
        for (const int start : {0, 7}) {
            SCOPED_TRACE(start);
            Trim(movie, start, 12, copy);
            const std::vector<float> part = Read(copy, 0);
            // 1,920 samples a frame, two channels.
            const size_t from = size_t(start) * 1920 * 2;
            ASSERT_EQ(part.size(), size_t(12 * 1920 * 2));
            ASSERT_GE(whole.size(), from + part.size());
            EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + ptrdiff_t(from)));
        }
    }
}

// A sound that begins after the range's start keeps its first sample in the copy, whatever the
// time scale of the pictures and of the copy's movie: the copy's sound is the source's from the
// range's first frame on, sample for sample, as ffmpeg's times place the source's beside that
// frame's time at the rate (rounded to the nearest sample), where the time scale may round the
// picture's own time off it (25 a second at 15360, 29.97 at 600).
TEST_F(TrimSound, ASoundThatBeginsWithinTheRangeKeepsItsFirstSample)
{
    const struct
    {
        const char* rate;
        int frameNum, frameDen; ///< a frame's length, in seconds
        std::string options;
    } movies[] = {
        {"25", 1, 25, "-c:v prores_ks -profile:v 0 -video_track_timescale 15360"},
        {"30", 1, 30, "-c:v prores_ks -profile:v 0 -video_track_timescale 12800"},
        {"25", 1, 25, "-c:v libx264 -bf 2"},
        {"24", 1, 24, "-c:v libx264 -bf 2 -video_track_timescale 12288"},
        {"30000/1001", 1001, 30000, "-c:v libx264 -bf 2 -video_track_timescale 600"},
        {"25", 1, 25, "-c:v prores_ks -profile:v 0 -video_track_timescale 90000"},
    };
    const struct
    {
        const char* codec;
        const char* offset;
        int start, count;
    } sounds[] = {
        {"pcm_s16le", "0.0123", 0, 8}, {"alac", "0.5123", 5, 20}, {"pcm_s24le", "0.5123", 12, 20}};
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& movie : movies) {
        for (const auto& sound : sounds) {
            SCOPED_TRACE(fmt::format("{} {} {} from {}", movie.rate, movie.options, sound.codec,
                                     sound.start));
            const std::filesystem::path source = MakeMovie(
                mFolder / "late.mov", {.width = 34, .height = 18, .frames = 40, .rate = movie.rate},
                fmt::format("-itsoffset {} {} -c:a {} {}", sound.offset, SoundInput(1, 48000, 1.5),
                            sound.codec, movie.options));
            const std::vector<float> whole = Read(source, 0);
            const std::vector<float> expected = DecodeSoundBesidePictures(source);
            ASSERT_GE(expected.size(), whole.size());
            ASSERT_TRUE(std::equal(whole.begin(), whole.end(), expected.begin()));
            Trim(source, sound.start, sound.count, copy);
            const std::vector<float> part = Read(copy, 0);
            const auto from =
                size_t((2 * int64_t{sound.start} * movie.frameNum * 48000 + movie.frameDen) /
                       (2 * int64_t{movie.frameDen}));
            const auto frames = size_t(sound.count * movie.frameNum * 48000 / movie.frameDen);
            EXPECT_GE(part.size(), frames * 9 / 10);
            ASSERT_GE(whole.size(), from + part.size());
            const auto differs =
                std::mismatch(part.begin(), part.end(), whole.begin() + ptrdiff_t(from));
            EXPECT_EQ(differs.first - part.begin(), std::ssize(part)) << "the first that differs";
        }
    }
}

// Where the copy's movie time scale is fine enough to state half a sample (pictures in units of
// 1/30000 beside sound at 44100), the empty edit before a late sound must not fall on the half
// sample before its first: readers that round a tie down, or to even, would start it a sample
// early. Each way of rounding gives the sample at which ffprobe starts the source's sound.
TEST_F(TrimSound, ALateSoundsEmptyEditIsNoTieBetweenTwoSamples)
{
    constexpr int64_t kRate = 44100;
    const std::filesystem::path source = MakeMovie(
        mFolder / "late.mov", {.width = 34, .height = 18, .frames = 30, .rate = "30000/1001"},
        fmt::format("-itsoffset 0.0123 {} -c:a pcm_s16le -c:v libx264 -bf 2 "
                    "-video_track_timescale 30000",
                    SoundInput(1, int(kRate), 1.5)));
    const int64_t first = std::stoll(ProbeStreams(source, "start_pts").at(1));
    ASSERT_GT(first, 0);
    const std::filesystem::path copy = mFolder / "copy.mov";
    Trim(source, 0, 8, copy);
    ASSERT_EQ(std::stoll(ProbeStreams(copy, "start_pts").at(1)), first);

    // The movie's time scale, and the empty edit that leads the sound's edits.
    const std::string bytes = ReadFile(copy);
    const auto number = [&](size_t at, int size) {
        uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | uint8_t(bytes.at(at + size_t(i)));
        return value;
    };
    const size_t mvhd = bytes.find("mvhd");
    ASSERT_NE(mvhd, std::string::npos);
    const bool isLong = bytes.at(mvhd + 4) != 0;
    const auto scale = int64_t(number(mvhd + (isLong ? 24 : 16), 4));
    int64_t gap = -1;
    for (size_t elst = bytes.find("elst"); elst != std::string::npos && gap < 0;
         elst = bytes.find("elst", elst + 1)) {
        const bool isWide = bytes.at(elst + 4) != 0;
        const int size = isWide ? 8 : 4;
        const size_t entry = elst + 12;
        if (number(elst + 8, 4) == 2 &&
            int64_t(number(entry + size_t(size), size)) == (isWide ? -1 : int64_t{0xFFFFFFFF}))
            gap = int64_t(number(entry, size));
    }
    ASSERT_GT(gap, 0) << "no empty edit before the sound";
    SCOPED_TRACE(fmt::format("{} units of 1/{}", gap, scale));
    const int64_t twice = gap * kRate * 2;
    // Half a sample rounded down, and up.
    EXPECT_EQ((twice + scale - 1) / (2 * scale), first);
    EXPECT_EQ((twice + scale) / (2 * scale), first);
}

// A first picture held for seconds (a remux that delays every later one), for no whole number of
// frames, so that frames count the pictures, is the key frame that a range of later pictures
// decodes from, hidden before it: the copy states the source's rate as ffprobe reads it, even
// from one or two pictures, holds ffmpeg's pictures of the range, and its sound begins where
// ffmpeg shows the range's first picture, to the sample. With B frames the key frame is decoded
// before it is shown, and its length moves it as it does the others.
TEST_F(TrimSound, AKeyFrameHeldForSecondsBeforeTheRangeLeavesItsRateAndSound)
{
    constexpr int kSampleRate = 48000;
    const struct
    {
        const char* rate;
        int timeScale;
        int bFrames = 0;
    } sources[] = {
        {"25", 12800},    {"25", 600},     {"30", 90000},          {"24000/1001", 24000},
        {"50", 1000},     {"25", 1000, 2}, {"30", 90000, 2},       {"24000/1001", 24000, 2},
        {"50", 90000, 4}, {"25", 600, 3},  {"30000/1001", 2997, 4}};
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path movie = mFolder / "held.mov";
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(
            fmt::format("{} at {}, {} B frames", source.rate, source.timeScale, source.bFrames));
        std::filesystem::remove(made);
        std::filesystem::remove(movie);
        MakeMovie(made,
                  {.width = 34, .height = 18, .frames = 40, .rate = source.rate, .numbered = true},
                  fmt::format("{} -c:v libx264 -bf {} -g 30 -pix_fmt yuv420p -c:a pcm_s16le -t 8 "
                              "-video_track_timescale {}",
                              SoundInput(1, kSampleRate, 8), source.bFrames, source.timeScale));
        Ffmpeg({"-i", made},
               fmt::format("-c copy -bsf:v setts=pts=if(N\\,PTS+4.67/TB\\,PTS):"
                           "dts=if(N\\,DTS+4.67/TB\\,DTS) -video_track_timescale {}",
                           source.timeScale),
               {movie});
        const std::vector<std::string> pictures = FrameChecksums(movie, "-fps_mode passthrough");
        ASSERT_EQ(pictures.size(), 40u);
        const std::string rate = ProbeStreams(movie, "r_frame_rate").at(0);
        const std::vector<double> shownAt = ProbeShownSeconds(movie);
        ASSERT_EQ(shownAt.size(), pictures.size());
        ASSERT_GT(shownAt[1], 4.6);
        const std::vector<float> whole = DecodeSoundBesidePictures(movie);
        for (const auto& [start, count] : {std::pair{1, 1}, {1, 3}, {2, 1}, {5, 2}, {12, 4}}) {
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            ASSERT_NO_FATAL_FAILURE(ExpectTrimHoldsPictures(movie, start, count, copy, pictures));
            ExpectReadAtRate(copy, rate);
            const std::optional<size_t> found =
                FindSoundAmong(whole, DecodeSoundBesidePictures(copy));
            ASSERT_TRUE(found);
            EXPECT_NEAR(double(*found), shownAt[size_t(start)] * kSampleRate, 1.0);
        }
    }
}

// A first picture that the track itself holds for a frame and a half (its sample lasts so), so
// that frames count the pictures: a copy of one frame of it, or of a range from it or after it,
// holds ffmpeg's pictures of the range and states the source's rate as ffprobe reads it (with B
// frames at 600, a copy of the first picture alone read at 2400/73). Its sound is the source's.
TEST_F(TrimSound, AFirstPictureHeldForAFrameAndAHalfLeavesItsRate)
{
    constexpr int kSampleRate = 48000;
    const struct
    {
        int timeScale;
        int bFrames;
    } sources[] = {{600, 0}, {1000, 0}, {90000, 0}, {600, 2}, {1000, 2}, {90000, 3}};
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path movie = mFolder / "held.mov";
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(fmt::format("25 at {}, {} B frames", source.timeScale, source.bFrames));
        std::filesystem::remove(made);
        MakeMovie(made, {.width = 34, .height = 18, .frames = 30, .rate = "25", .numbered = true},
                  fmt::format("{} -c:v libx264 -bf {} -g 30 -pix_fmt yuv420p -c:a pcm_s16le "
                              "-shortest -video_track_timescale {}",
                              SoundInput(1, kSampleRate, 1.3), source.bFrames, source.timeScale));
        TestMovie held = LoadMovie(made);
        TestTrack& track = held.tracks.at(0);
        ASSERT_EQ(track.mediaType, "vide");
        const uint32_t half = uint32_t(source.timeScale / 50);
        track.samples.at(0).duration += half;
        for (TestEdit& edit : track.edits)
            edit.duration += uint32_t(uint64_t{half} * held.timeScale / uint32_t(source.timeScale));
        WriteMovie(movie, held);
        const std::vector<std::string> pictures = FrameChecksums(movie, "-fps_mode passthrough");
        ASSERT_EQ(pictures.size(), 30u);
        const std::string rate = ProbeStreams(movie, "r_frame_rate").at(0);
        const std::vector<float> whole = DecodeSoundBesidePictures(movie);
        for (const auto& [start, count] :
             {std::pair{0, 1}, {0, 2}, {1, 1}, {0, 5}, {1, 3}, {5, 2}}) {
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            ASSERT_NO_FATAL_FAILURE(ExpectTrimHoldsPictures(movie, start, count, copy, pictures));
            ExpectReadAtRate(copy, rate);
            EXPECT_TRUE(FindSoundAmong(whole, DecodeSoundBesidePictures(copy)));
        }
    }
}

} // namespace

// Sound of the WAVE formats that code it in blocks (MS ADPCM, IMA ADPCM of WAVE), which only the
// movie client reads, is copied in whole blocks that the edit cuts to the range: the copy's
// samples are the source's over the range, as ffmpeg decodes both, and as the host reads both, in
// several rates, block sizes, time scales and channels (a copy of the last frames beside pictures
// in units of 1/1000 holds the samples that the host reads there in the source, and no more), and
// in a movie of sound alone, whose range counts sample frames. Each block stands alone, so a copy
// that begins at a later block, seconds into the movie, decodes alike. A range within the sound's
// last block, which lasts longer than the range and has no block after it, is still played by a
// reader of edits (ffmpeg dropped such a block, and with it every sample of the copy), as are the
// last packets of other compressed sound that last longer than the range (ALAC's 4096 sample
// frames). IMA ADPCM of QuickTime is copied so too, but its decoder carries the low bits of the
// predictor on from packet to packet, which each packet's header drops: a copy that begins at a
// later packet is within 128 in 32768 of the source's.
TEST_F(TrimSound, SoundCodedInBlocksKeepsItsSamples)
{
    constexpr float kPredictorBits = 127.f / 32768;
    const struct
    {
        const char* name;
        std::string codec;
        int channels;
        int soundRate;
        std::string rate; ///< none for sound alone
        std::string options;
        int start;
        int count;
        bool endsWithThePictures = false; ///< else the sound goes on for 3 s
        float tolerance = 0;
    } sources[] = {
        {"MS ADPCM mono, 24 at 1/600", "adpcm_ms", 1, 22050, "24", "-video_track_timescale 600", 5,
         17},
        {"MS ADPCM stereo, 29.97", "adpcm_ms", 2, 44100, "30000/1001", "", 40, 15},
        {"MS ADPCM stereo from the start, 1/90000", "adpcm_ms", 2, 48000, "25",
         "-video_track_timescale 90000", 0, 7},
        {"IMA ADPCM of WAVE stereo, 25", "adpcm_ima_wav", 2, 48000, "25", "", 35, 20},
        {"MS ADPCM of sound alone", "adpcm_ms", 2, 44100, "", "", 5000, 30000},
        // Ranges that end with the sound, in its last block.
        {"MS ADPCM mono at 11025, blocks of 1024 bytes, the last frame", "adpcm_ms", 1, 11025, "25",
         "-block_size 1024", 59, 1, true},
        {"MS ADPCM mono at 11025, blocks of 1024 bytes, the last two frames", "adpcm_ms", 1, 11025,
         "25", "-block_size 1024", 58, 2, true},
        {"MS ADPCM mono at 8000, blocks of 2048 bytes, the last three frames, 1/90000", "adpcm_ms",
         1, 8000, "25", "-block_size 2048 -video_track_timescale 90000", 57, 3, true},
        {"MS ADPCM stereo at 11025, blocks of 2048 bytes, 24 at 1/600", "adpcm_ms", 2, 11025, "24",
         "-block_size 2048 -video_track_timescale 600", 59, 1, true},
        {"MS ADPCM mono at 22050, blocks of 1024 bytes, the last frame", "adpcm_ms", 1, 22050, "25",
         "-block_size 1024", 59, 1, true},
        {"MS ADPCM stereo at 48000, blocks of 512 bytes, the last frame", "adpcm_ms", 2, 48000,
         "25", "-block_size 512", 59, 1, true},
        {"IMA ADPCM of WAVE mono at 22050, blocks of 2048 bytes, 29.97", "adpcm_ima_wav", 1, 22050,
         "30000/1001", "-block_size 2048", 58, 2, true},
        {"IMA ADPCM of WAVE stereo at 8000, blocks of 2048 bytes, the last frame", "adpcm_ima_wav",
         2, 8000, "25", "-block_size 2048", 59, 1, true},
        {"IMA ADPCM of WAVE mono at 11025, blocks of 1024 bytes, 1/1000", "adpcm_ima_wav", 1, 11025,
         "25", "-block_size 1024 -video_track_timescale 1000", 59, 1, true},
        {"IMA ADPCM of WAVE stereo at 44100, blocks of 256 bytes, the last frame", "adpcm_ima_wav",
         2, 44100, "25", "-block_size 256", 59, 1, true},
        {"MS ADPCM of sound alone, blocks of 1024 bytes, its last 100 sample frames", "adpcm_ms", 1,
         11025, "", "-block_size 1024", 21950, 100},
        // So do other packets of compressed sound that last longer than the range.
        {"ALAC mono at 22050, 24, the last frame", "alac", 1, 22050, "24", "", 59, 1, true},
        {"MP3 of sound alone, its last 100 sample frames", "libmp3lame", 1, 44100, "", "", 88100,
         100},
        {"IMA ADPCM of QuickTime mono at 8000, from the start", "adpcm_ima_qt", 1, 8000, "25", "",
         0, 5, true},
        {"IMA ADPCM of QuickTime mono at 8000, the last frame", "adpcm_ima_qt", 1, 8000, "25", "",
         59, 1, true, kPredictorBits},
        {"IMA ADPCM of QuickTime stereo at 44100, 29.97 at 1/90000", "adpcm_ima_qt", 2, 44100,
         "30000/1001", "-video_track_timescale 90000", 31, 9, false, kPredictorBits},
        {"IMA ADPCM of QuickTime of sound alone, stereo at 48000", "adpcm_ima_qt", 2, 48000, "", "",
         70000, 5000, false, kPredictorBits},
        // Beside pictures in units of 1/1000, which cannot state the sample frames.
        {"IMA ADPCM of QuickTime stereo at 48000, 29.97 at 1/1000, the last frame", "adpcm_ima_qt",
         2, 48000, "30000/1001", "-video_track_timescale 1000", 59, 1, true, kPredictorBits},
        {"IMA ADPCM of QuickTime mono at 11025, 1/1000, the last two frames", "adpcm_ima_qt", 1,
         11025, "25", "-video_track_timescale 1000", 58, 2, false, kPredictorBits},
        {"IMA ADPCM of WAVE mono at 44100, 29.97 at 1/1000, the last frame", "adpcm_ima_wav", 1,
         44100, "30000/1001", "-video_track_timescale 1000", 59, 1, true},
        {"IMA ADPCM of WAVE stereo at 8000, blocks of 512 bytes, 24 at 1/1000, the last three "
         "frames",
         "adpcm_ima_wav", 2, 8000, "24", "-block_size 512 -video_track_timescale 1000", 57, 3,
         true},
    };
    const std::filesystem::path copy = mFolder / "copy.mov";
    // Each row is checked to its end, whatever the rows before it gave.
    const auto check = [&](const auto& source) {
        const size_t slash = source.rate.find('/');
        const int64_t num = source.rate.empty() ? 1 : std::stoll(source.rate.substr(0, slash));
        const int64_t den =
            slash == std::string::npos ? 1 : std::stoll(source.rate.substr(slash + 1));
        constexpr int kFrames = 60;
        const std::string sound = "-c:a " + source.codec + " " + source.options;
        const std::filesystem::path path = mFolder / "blocks.mov";
        const std::filesystem::path movie =
            source.rate.empty()
                ? MakeSoundMovie(path, source.channels, source.soundRate, 2, sound)
                : MakeMovie(
                      path, {.width = 34, .height = 18, .frames = kFrames, .rate = source.rate},
                      SoundInput(source.channels, source.soundRate,
                                 source.endsWithThePictures ? double(kFrames * den) / num : 3) +
                          "-c:v libx264 -g 12 " + sound);
        ASSERT_NO_FATAL_FAILURE(Trim(movie, source.start, source.count, copy));
        // Frames of the rate in sample frames, to the nearest.
        const auto samplesOf = [&](int frames) {
            if (source.rate.empty()) {
                return int64_t{frames};
            }
            return (int64_t{frames} * source.soundRate * den * 2 + num) / (2 * num);
        };
        const auto from = size_t(samplesOf(source.start) * source.channels);
        const auto length = size_t(samplesOf(source.count) * source.channels);
        const std::vector<float> whole = DecodeSoundBesidePictures(movie);
        const std::vector<float> kept = DecodeSoundBesidePictures(copy);
        ASSERT_GE(whole.size(), from + length);
        ASSERT_GE(kept.size(), length);
        const auto isNear = [&](float a, float b) { return std::abs(a - b) <= source.tolerance; };
        EXPECT_TRUE(std::equal(kept.begin(), kept.begin() + ptrdiff_t(length),
                               whole.begin() + ptrdiff_t(from), isNear));
        const std::vector<float> read = Read(copy, 0);
        ASSERT_EQ(read.size(), length);
        EXPECT_EQ(Info(copy).at("audio").at(0).at("samples"), samplesOf(source.count));
        EXPECT_TRUE(std::equal(read.begin(), read.end(), whole.begin() + ptrdiff_t(from), isNear));
        // And as the host reads the source there.
        const std::vector<float> readWhole = Read(movie, 0);
        ASSERT_GE(readWhole.size(), from + length);
        EXPECT_TRUE(
            std::equal(read.begin(), read.end(), readWhole.begin() + ptrdiff_t(from), isNear));
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        check(source);
    }
}

// A sound that ends a little before the pictures keeps every sample of the range that it has,
// and none that it has not: a copy's edit stated in the movie's units, coarser than the samples,
// was rounded down by up to one of them (1632 of 1658 samples of ALAC at 1/1000, 1397 of 1424 of
// MS ADPCM at 1/600, PCM that ffmpeg cut to 1024 of 1665), and rounded up it would show samples
// past the sound's end (IMA ADPCM read as 1470 where the source has 1033). AAC's last packet
// holds the encoder's padding past the sound, which the source's edit, rounded to thousandths of
// a second, cuts a few samples after the sound's end (1296 where the source has 1291) or before
// it (970 of 994); the copy's ended there too, and MP3's a few samples short of the sound's
// end. A sound that reaches the range's end keeps the counting units as the movie's. Reference:
// ffmpeg's decoding of the source where the movie places it beside its pictures, of the range, up
// to the end of the sound that was encoded, as ffmpeg makes it; ffprobe's length of the copy's
// sound; ffmpeg's decoding of the copy begins with those samples, and goes on no shorter (it plays
// AAC's last packet whole).
TEST_F(TrimSound, ASoundThatEndsWithinTheRangeKeepsEachOfItsSamples)
{
    constexpr int kFrames = 60;
    const struct
    {
        std::string codec;
        int channels;
        int soundRate;
        std::string rate;
        int timeScale;
        double shortBy; ///< seconds less sound than pictures
        int start;
        int count;
    } sources[] = {
        {"alac", 1, 44100, "25", 1000, 0.0024, 59, 1},
        {"alac", 2, 44100, "24000/1001", 24000, 0.0083, 59, 1},
        {"alac", 1, 11025, "25", 600, 0.0252, 58, 2},
        {"alac", 1, 48000, "30000/1001", 90000, 0.0061, 55, 5},
        {"adpcm_ms -block_size 256", 1, 44100, "25", 600, 0.013, 59, 1},
        {"adpcm_ms -block_size 256", 2, 44100, "25", 12800, 0.013, 57, 3},
        {"adpcm_ms -block_size 1024", 1, 8000, "24000/1001", 90000, 0.0339, 58, 2},
        {"adpcm_ima_wav", 1, 44100, "30", 2997, 0.01395, 59, 1},
        {"adpcm_ima_wav", 1, 44100, "30000/1001", 24000, 0.0332, 57, 3},
        {"pcm_s16le", 1, 22050, "24", 2997, 0.00779, 58, 2},
        {"pcm_s16le", 2, 48000, "24", 2997, 0.00299, 57, 3},
        {"pcm_s24le", 1, 22050, "24", 12800, 0.00542, 55, 5},
        {"pcm_s16le", 1, 32000, "30000/1001", 30000, 0.0047, 58, 2},
        {"aac -aac_pns 0", 1, 48000, "25", 1000, 0.0131, 59, 1},
        {"aac -aac_pns 0", 2, 48000, "24000/1001", 90000, 0.021, 55, 5},
        {"aac -aac_pns 0", 2, 44100, "24", 600, 0.0071, 58, 2},
        {"aac -aac_pns 0", 1, 44100, "30000/1001", 1000, 0.0083, 57, 3},
        {"aac -aac_pns 0", 1, 48000, "30000/1001", 600, 0.0047, 59, 1},
        {"aac -aac_pns 0", 2, 44100, "25", 90000, 0.0191, 58, 2},
        // AAC whose last sample lies wholly past the edit rounded to thousandths of a second
        // (2 sample frames after 2391 ms), which the demuxer leaves out and the host reads.
        {"aac -aac_pns 0", 1, 44100, "25", 1000, 0.0083, 59, 1},
        {"aac -aac_pns 0", 2, 48000, "25", 12800, 0.26646, 50, 4},
        {"libmp3lame", 1, 44100, "30000/1001", 600, 0.0071, 56, 4},
        {"libmp3lame", 2, 48000, "24000/1001", 90000, 0.0093, 59, 1},
        // Sound that reaches the range's end, which ends before the pictures do.
        {"alac", 1, 44100, "25", 1000, 0.0024, 50, 5},
        {"adpcm_ms -block_size 256", 1, 44100, "25", 600, 0.013, 40, 19},
        {"pcm_s16le", 1, 48000, "30000/1001", 30000, 0.0047, 54, 5},
        {"aac -aac_pns 0", 2, 48000, "25", 1000, 0.0131, 50, 5},
        // AAC that lasts as long as the pictures.
        {"aac -aac_pns 0", 1, 44100, "25", 600, 0, 59, 1},
        {"aac -aac_pns 0", 2, 48000, "30000/1001", 90000, 0, 55, 5},
    };
    const std::filesystem::path movie = mFolder / "movie.mov";
    const std::filesystem::path copy = mFolder / "copy.mov";
    // Each row is checked to its end, whatever the rows before it gave.
    const auto check = [&](const auto& source) {
        const size_t slash = source.rate.find('/');
        const int64_t num = std::stoll(source.rate.substr(0, slash));
        const int64_t den =
            slash == std::string::npos ? 1 : std::stoll(source.rate.substr(slash + 1));
        std::filesystem::remove(movie);
        const std::string sound = SoundInput(source.channels, source.soundRate,
                                             double(kFrames * den) / double(num) - source.shortBy);
        MakeMovie(movie, {.width = 34, .height = 18, .frames = kFrames, .rate = source.rate},
                  fmt::format("{} -c:v libx264 -g 12 -c:a {} -video_track_timescale {}", sound,
                              source.codec, source.timeScale));
        ASSERT_NO_FATAL_FAILURE(Trim(movie, source.start, source.count, copy));
        // The frame's time in sample frames, to the nearest.
        const auto samplesOf = [&](int frame) {
            return (int64_t{frame} * source.soundRate * den * 2 + num) / (2 * num);
        };
        const auto channels = size_t(source.channels);
        std::vector<float> whole = DecodeSoundBesidePictures(movie);
        // AAC's every packet, of which ffmpeg's reader of edits may leave out the last: what it
        // does decode begins it.
        if (source.codec.starts_with("aac")) {
            const std::vector<float> held = DecodeTrackSound(movie, source.channels);
            ASSERT_GE(held.size(), whole.size());
            ASSERT_TRUE(std::equal(whole.begin(), whole.end(), held.begin()));
            whole = held;
        }
        // Where the sound that was encoded ends, as AAC's track states within its last packet,
        // which ffmpeg decodes whole; ADPCM's last block holds sound throughout to every reader,
        // the encoder's padding too.
        const size_t encoded = Ffmpeg({}, sound + "-f f32le", {"-"}).size() / sizeof(float);
        const size_t soundEnd =
            source.codec.starts_with("adpcm") ? whole.size() : std::min(whole.size(), encoded);
        const size_t from = size_t(samplesOf(source.start)) * channels;
        const size_t rangeEnd = size_t(samplesOf(source.start + source.count)) * channels;
        ASSERT_LT(from, soundEnd);
        const std::vector<float> wanted(whole.begin() + ptrdiff_t(from),
                                        whole.begin() + ptrdiff_t(std::min(rangeEnd, soundEnd)));
        const std::vector<float> read = Read(copy, 0);
        EXPECT_EQ(read.size(), wanted.size());
        EXPECT_TRUE(read == wanted);
        EXPECT_EQ(Info(copy).at("audio").at(0).at("samples"), wanted.size() / channels);
        EXPECT_EQ(std::stoull(ProbeStreams(copy, "duration_ts").at(1)), wanted.size() / channels);
        const std::vector<float> decoded = DecodeSound(copy);
        ASSERT_GE(decoded.size(), wanted.size());
        EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), decoded.begin()));
        if (rangeEnd <= soundEnd) {
            const TestMovie written = LoadMovie(copy);
            EXPECT_EQ(written.timeScale, written.tracks.at(0).timeScale);
        }
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(fmt::format("{}, {} channels at {}, {} at 1/{}, {} s short, {} + {}",
                                 source.codec, source.channels, source.soundRate, source.rate,
                                 source.timeScale, source.shortBy, source.start, source.count));
        check(source);
    }
}

// AAC alone states where the sound that was encoded ends within its last packet, and its edit,
// rounded to thousandths of a second, ends a few samples after that (59376 after 59371) or before
// it (43527 before 43540), which the host reads to the sound's end all the same, as it does where
// the last sample lies wholly past the edit (2 sample frames after 2391 ms), which libavformat
// leaves out. An edit cut shorter by hand ends the sound there, at the nearest sample frame (986
// ms: 43483). A copy of a range of its sample frames holds those samples and no more, wherever
// the range lies: a copy of the last ones held the padding up to the edit's end, or was refused
// where the edit ended before them. Reference: the sound that was encoded, as ffmpeg makes it,
// or ffprobe's length of a cut edit; ffmpeg's decoding of the track's packets, which the host's
// samples are and its decoding of the copy begins with; ffprobe's length of the copy's sound.
TEST_F(TrimSound, ACopyOfAacAloneHoldsTheSamplesOfItsRangeToTheSoundsEnd)
{
    const struct
    {
        int channels;
        int rate;
        double seconds;
        uint32_t cut; ///< thousandths of a second taken off the edit
    } sources[] = {{1, 48000, 1.2369, 0}, {2, 44100, 0.98731, 0}, {2, 48000, 1.0, 0},
                   {1, 44100, 2.3917, 0}, {2, 48000, 2.13354, 0}, {1, 44100, 0.98731, 1},
                   {2, 48000, 1.2369, 3}};
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path movie = mFolder / "alone.mov";
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(fmt::format("{} channels at {}, {} s, edit cut by {} ms", source.channels,
                                 source.rate, source.seconds, source.cut));
        std::filesystem::remove(made);
        std::filesystem::remove(movie);
        MakeSoundMovie(made, source.channels, source.rate, source.seconds, "-c:a aac -aac_pns 0");
        TestMovie cut = LoadMovie(made);
        ASSERT_EQ(cut.timeScale, 1000u);
        cut.tracks.at(0).edits.at(0).duration -= source.cut;
        WriteMovie(movie, cut);
        const auto channels = size_t(source.channels);
        const auto length =
            source.cut > 0
                ? std::stoll(ProbeStreams(movie, "duration_ts").at(0))
                : int64_t(
                      Ffmpeg({},
                             SoundInput(source.channels, source.rate, source.seconds) + "-f f32le",
                             {"-"})
                          .size() /
                      sizeof(float) / channels);
        ASSERT_EQ(Info(movie).at("audio").at(0).at("samples"), length);
        const std::vector<float> read = Read(movie, 0);
        const std::vector<float> decoded = DecodeTrackSound(movie, source.channels);
        ASSERT_EQ(read.size(), size_t(length) * channels);
        ASSERT_GE(decoded.size(), read.size());
        EXPECT_TRUE(std::equal(read.begin(), read.end(), decoded.begin()));
        for (const auto& [start, count] : {std::pair{length - 1, int64_t{1}},
                                           {length - 10, 10},
                                           {length - 100, 100},
                                           {length - 2500, 2500},
                                           {int64_t{20000}, 3000}}) {
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            ASSERT_NO_FATAL_FAILURE(Trim(movie, int(start), int(count), copy));
            const auto from = ptrdiff_t(size_t(start) * channels);
            const auto until = from + ptrdiff_t(size_t(count) * channels);
            EXPECT_EQ(Info(copy).at("audio").at(0).at("samples"), count);
            EXPECT_EQ(std::stoll(ProbeStreams(copy, "duration_ts").at(0)), count);
            EXPECT_TRUE(Read(copy, 0) ==
                        std::vector<float>(read.begin() + from, read.begin() + until));
            const std::vector<float> kept = DecodeSound(copy);
            ASSERT_GE(kept.size(), size_t(until - from));
            EXPECT_TRUE(std::equal(decoded.begin() + from, decoded.begin() + until, kept.begin()));
        }
    }
}

// A copy of one sample frame of compressed sound alone, from the stream's first packet, is a track
// of one sample, which ffmpeg read as uncompressed sound in chunks where it lasted one unit, and
// decoded as nothing. Its packet keeps its own length, which the edit cuts to the sample frame, as
// the host reads it. Reference: ffmpeg's decoding of the source, whose first sample frame (a
// tone about 0.5) ffmpeg's decoding of the copy begins with.
TEST_F(TrimSound, ACopyOfOneSampleFrameOfSoundAloneDecodes)
{
    const std::filesystem::path movie = mFolder / "alone.mov";
    const std::filesystem::path copy = mFolder / "copy.mov";
    const struct
    {
        const char* codec;
        int channels;
        int rate;
        int start;
    } sources[] = {
        {"alac", 1, 44100, 0},          {"alac", 2, 22050, 0},
        {"alac", 1, 44100, 4096},       {"adpcm_ms", 1, 22050, 0},
        {"adpcm_ima_wav", 2, 8000, 0},  {"adpcm_ima_qt", 1, 48000, 0},
        {"libmp3lame", 1, 44100, 3000}, {"pcm_s16le", 1, 11025, 0},
    };
    // Each row is checked to its end, whatever the rows before it gave.
    const auto check = [&](const auto& source) {
        std::string waves;
        for (int channel = 0; channel < source.channels; ++channel)
            waves +=
                fmt::format("{}0.5+0.3*sin(2*PI*t*{})", channel ? "|" : "", 300 + 70 * channel);
        std::filesystem::remove(movie);
        Ffmpeg({},
               fmt::format("-f lavfi -i aevalsrc={}:s={}:d=1 -c:a {}", waves, source.rate,
                           source.codec),
               {movie});
        ASSERT_NO_FATAL_FAILURE(Trim(movie, source.start, 1, copy));
        const std::vector<float> whole = DecodeSound(movie);
        const auto channels = size_t(source.channels);
        const auto from = size_t(source.start) * channels;
        ASSERT_GE(whole.size(), from + channels);
        const std::vector<float> wanted(whole.begin() + ptrdiff_t(from),
                                        whole.begin() + ptrdiff_t(from + channels));
        EXPECT_EQ(Info(copy).at("audio").at(0).at("samples"), 1);
        EXPECT_EQ(Read(copy, 0), wanted);
        const std::vector<float> decoded = DecodeSound(copy);
        ASSERT_GE(decoded.size(), channels);
        EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), decoded.begin()));
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(fmt::format("{}, {} channels at {}, from {}", source.codec, source.channels,
                                 source.rate, source.start));
        check(source);
    }
}

// A copy whose movie time scale states the length of a sound that ends early, beside pictures in
// fine units, needs more than 32 bits for its edits: ten seconds at 722,534,400 units a second
// (pictures in units of 1/1638400 beside 44.1 kHz). Read through either road, it shows the
// range's pictures at the source's rate, counted on from its timecode, and each of its samples.
// Reference: ffmpeg's checksums of the source's pictures and its decoding of the source's sound;
// the timecode counted at 25 frames a second.
TEST_F(TrimSound, ACopyWhoseEditsOutgrow32BitsReadsAsItsSource)
{
    constexpr int kFrames = 250;
    constexpr int kSoundRate = 44100;
    const std::filesystem::path movie = mFolder / "movie.mov";
    const std::filesystem::path copy = mFolder / "copy.mov";
    MakeMovie(movie, {.width = 34, .height = 18, .frames = kFrames},
              fmt::format("{} -c:v prores_ks -profile:v 0 -c:a pcm_s16le -timecode 10:00:00:00 "
                          "-video_track_timescale 1638400",
                          SoundInput(2, kSoundRate, 440401.0 / kSoundRate)));
    const std::vector<std::string> pictures = FrameChecksums(movie, "-fps_mode passthrough");
    ASSERT_EQ(pictures.size(), size_t{kFrames});
    const std::vector<float> whole = DecodeSoundBesidePictures(movie);
    ASSERT_GT(whole.size(), 2u * kSoundRate * 9);
    ASSERT_LT(whole.size(), 2u * kSoundRate * 10);
    const std::vector<std::vector<std::string>> roads = {
        {"--no-fallback"}, {"--set", "QT.EnableDirectProResDecode=0"}};
    for (const auto& [start, count] : {std::pair{0, kFrames}, std::pair{237, 13}}) {
        SCOPED_TRACE(fmt::format("{} + {}", start, count));
        ASSERT_NO_FATAL_FAILURE(ExpectTrimHoldsPictures(movie, start, count, copy, pictures));
        ExpectReadAtRate(copy, "25/1");
        EXPECT_EQ(ProbeStreams(copy, "duration").at(0), fmt::format("{:.6f}", count / 25.0));
        const std::vector<float> wanted(whole.begin() + ptrdiff_t(start * kSoundRate / 25 * 2),
                                        whole.end());
        const std::vector<float> decoded = DecodeSound(copy);
        EXPECT_TRUE(decoded == wanted) << decoded.size() << " decoded of " << wanted.size();
        const int first = 10 * 3600 * 25 + start;
        const std::string timecode = fmt::format("{:02}:{:02}:{:02}:{:02}", first / 90000,
                                                 first / 1500 % 60, first / 25 % 60, first % 25);
        for (const auto& road : roads) {
            SCOPED_TRACE(road.back());
            const nlohmann::json described = Info(copy, road);
            EXPECT_EQ(described.at("video").at("frames"), count);
            EXPECT_EQ(described.at("video").at("rate"), nlohmann::json::array({25, 1}));
            EXPECT_EQ(described.at("timecode"), timecode);
            EXPECT_EQ(described.at("audio").at(0).at("samples"), wanted.size() / 2);
            const std::vector<float> read = Read(copy, 0, road);
            EXPECT_TRUE(read == wanted) << read.size() << " read of " << wanted.size();
        }
    }
}

// A writer that rounds a sound's edit to the movie's units may end it short of the last samples
// by a fraction of a unit (43540 sample frames at 44.1 kHz in 987 of 1/1000 s, 13 short), which
// the host reads to the media's end all the same: a copy of a range that reaches those samples
// holds them, where it was refused as a range outside the movie. A refusal tells its own cause:
// a range wholly in the silence before a delayed sound holds none of it and is refused as no
// copy of its samples, and only a range past the sound's end as one that the movie lacks.
// Reference: the samples that were encoded, by ffmpeg; ffmpeg's decoding of every packet of the
// track, which the host's samples are and ffmpeg's decoding of the copy begins with; ffprobe's
// length of the copy's sound.
TEST_F(TrimSound, ACopyOfSoundAloneReachesTheSamplesThatAnEditRoundedShortLeavesToTheHost)
{
    const struct
    {
        const char* codec;
        int channels;
        int rate;
        double seconds;
        uint32_t timeScale; ///< of the movie, in which the edit is rounded down
    } sources[] = {
        {"pcm_s16le", 1, 44100, 0.98731, 1000}, {"pcm_s24le", 2, 48000, 1.2369, 600},
        {"pcm_f32le", 1, 22050, 0.71234, 1000}, {"pcm_s16le", 2, 8000, 0.5123, 600},
        {"pcm_s24le", 1, 96000, 0.41111, 1000}, {"pcm_s16be", 1, 44100, 0.6013, 600},
    };
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path movie = mFolder / "alone.mov";
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(fmt::format("{}, {} channels at {}, {} s, movie in 1/{}", source.codec,
                                 source.channels, source.rate, source.seconds, source.timeScale));
        std::filesystem::remove(made);
        MakeSoundMovie(made, source.channels, source.rate, source.seconds,
                       fmt::format("-c:a {}", source.codec));
        const auto channels = size_t(source.channels);
        const auto length = int64_t(
            Ffmpeg({}, SoundInput(source.channels, source.rate, source.seconds) + "-f f32le", {"-"})
                .size() /
            sizeof(float) / channels);
        TestMovie rounded = LoadMovie(made);
        ASSERT_EQ(rounded.tracks.size(), 1u);
        ASSERT_EQ(rounded.tracks[0].edits.size(), 1u);
        const uint64_t scaled = uint64_t(length) * source.timeScale;
        ASSERT_NE(scaled % uint64_t(source.rate), 0u) << "the edit would be exact";
        rounded.timeScale = source.timeScale;
        rounded.tracks[0].edits[0].duration = uint32_t(scaled / uint64_t(source.rate));
        std::filesystem::remove(movie);
        WriteMovie(movie, rounded);
        ASSERT_EQ(Info(movie).at("audio").at(0).at("samples"), length);
        const std::vector<float> read = Read(movie, 0);
        const std::vector<float> decoded = DecodeSound(movie, 0, {}, "-ignore_editlist 1");
        ASSERT_EQ(read.size(), size_t(length) * channels);
        ASSERT_TRUE(read == decoded);
        // The samples past the edit's end, and a range before them.
        const int64_t past = length - int64_t(scaled / uint64_t(source.rate));
        for (const auto& [start, count] : {std::pair{length - 1, int64_t{1}},
                                           {length - past, past},
                                           {length - 100, 100},
                                           {length - 100, 99},
                                           {length / 3, length / 2},
                                           {int64_t{0}, length}}) {
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            ASSERT_NO_FATAL_FAILURE(Trim(movie, int(start), int(count), copy));
            const auto from = ptrdiff_t(size_t(start) * channels);
            const auto until = from + ptrdiff_t(size_t(count) * channels);
            EXPECT_EQ(Info(copy).at("audio").at(0).at("samples"), count);
            EXPECT_EQ(std::stoll(ProbeStreams(copy, "duration_ts").at(0)), count);
            EXPECT_TRUE(Read(copy, 0) ==
                        std::vector<float>(read.begin() + from, read.begin() + until));
            EXPECT_TRUE(DecodeSound(copy) ==
                        std::vector<float>(decoded.begin() + from, decoded.begin() + until));
        }
        std::filesystem::remove(copy);
        const ToolResult outside = RunTrim(movie, length - 1, 2, copy);
        EXPECT_EQ(outside.exitCode, 1);
        EXPECT_NE(outside.err.find("are not all in the movie"), std::string::npos) << outside.err;
    }

    // A sound half a second late: its silence holds no sample to copy.
    std::filesystem::remove(movie);
    Ffmpeg({}, "-itsoffset 0.5 " + SoundInput(1, 44100, 1) + "-c:a pcm_s16le", {movie});
    ASSERT_EQ(Info(movie).at("audio").at(0).at("samples"), 66150);
    const struct
    {
        int start;
        int count;
        const char* cause;
    } refusals[] = {
        {0, 100, "no copy of its samples, without re-encoding, shows sample frames 0 to 99"},
        {1000, 21000, "no copy of its samples, without re-encoding, shows sample frames 1000 to"},
        {66100, 51, "are not all in the movie, which has 66150 (result 3)"},
    };
    for (const auto& [start, count, cause] : refusals) {
        SCOPED_TRACE(testing::Message() << start << " + " << count);
        const ToolResult refused = RunTrim(movie, start, count, copy);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find(cause), std::string::npos) << refused.err;
        EXPECT_FALSE(std::filesystem::exists(copy));
    }
    ASSERT_NO_FATAL_FAILURE(Trim(movie, 22050, 100, copy));
    EXPECT_EQ(Info(copy).at("audio").at(0).at("samples"), 100);
}

// An edit that ends uncompressed sound more than a writer's rounding short of its media (986 ms
// of 43,540 sample frames at 44.1 kHz, which last 987.3) cuts it where it says, within the last
// packet: the host reads 43,483, as ffprobe counts the track, on either road, and a copy of the
// last samples holds them. ffmpeg's decode plays that packet whole, past the edit, to 43,540: its
// count is no reference here. Reference: the edit's length at the rate, to the nearest sample,
// ffprobe's length, and ffmpeg's decode of the media up to there.
TEST_F(TrimSound, AnEditThatCutsUncompressedSoundWithinItsLastPacketEndsItThere)
{
    const struct
    {
        const char* codec;
        int channels;
        int rate;
        double seconds;
        uint32_t timeScale; ///< of the movie, in which the edit is stated
        uint32_t shortBy;   ///< of its units, beyond the rounding down of the media's length
    } sources[] = {
        {"pcm_s16le", 1, 44100, 0.98731, 1000, 1},
        {"pcm_s24le", 2, 48000, 0.7369, 600, 2},
        {"pcm_s16be", 1, 32000, 0.5123, 90000, 45},
    };
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path movie = mFolder / "cut.mov";
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(fmt::format("{}, {} channels at {}, {} s, {} of 1/{} short", source.codec,
                                 source.channels, source.rate, source.seconds, source.shortBy,
                                 source.timeScale));
        std::filesystem::remove(made);
        MakeSoundMovie(made, source.channels, source.rate, source.seconds,
                       fmt::format("-c:a {}", source.codec));
        const auto channels = size_t(source.channels);
        const std::vector<float> media = DecodeSound(made, 0, {}, "-ignore_editlist 1");
        TestMovie cut = LoadMovie(made);
        ASSERT_EQ(cut.tracks.size(), 1u);
        ASSERT_EQ(cut.tracks[0].edits.size(), 1u);
        const uint64_t units =
            uint64_t(media.size() / channels) * source.timeScale / uint64_t(source.rate) -
            source.shortBy;
        cut.timeScale = source.timeScale;
        cut.tracks[0].edits[0].duration = uint32_t(units);
        std::filesystem::remove(movie);
        WriteMovie(movie, cut);
        const auto length = int64_t((2 * units * uint64_t(source.rate) + source.timeScale) /
                                    (2 * uint64_t{source.timeScale}));
        ASSERT_LT(size_t(length), media.size() / channels);
        EXPECT_EQ(std::stoll(ProbeStreams(movie, "duration_ts").at(0)), length);
        const std::vector<float> wanted(media.begin(),
                                        media.begin() + ptrdiff_t(size_t(length) * channels));
        for (const std::vector<std::string>& road :
             {std::vector<std::string>{}, std::vector<std::string>{"--no-fallback"}}) {
            SCOPED_TRACE(road.empty() ? "either road" : road.front());
            EXPECT_EQ(Info(movie, road).at("audio").at(0).at("samples"), length);
            EXPECT_TRUE(Read(movie, 0, road) == wanted);
        }
        for (const auto& [start, count] :
             {std::pair{length - 1, int64_t{1}}, {length - 300, int64_t{300}}}) {
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            ASSERT_NO_FATAL_FAILURE(Trim(movie, int(start), int(count), copy));
            EXPECT_EQ(std::stoll(ProbeStreams(copy, "duration_ts").at(0)), count);
            EXPECT_TRUE(DecodeSound(copy) ==
                        std::vector<float>(wanted.end() - ptrdiff_t(size_t(count) * channels),
                                           wanted.end()));
        }
        std::filesystem::remove(copy);
        const ToolResult past = RunTrim(movie, int(length - 1), 2, copy);
        EXPECT_EQ(past.exitCode, 1);
        EXPECT_NE(past.err.find(fmt::format("which has {} (result 3)", length)), std::string::npos)
            << past.err;
    }
}

// Where a range's start or end lies exactly half a sample from two (frame 1 of 24 at 1837.5
// sample frames of 44.1 kHz; frame 2 at 1837.5 of 22.05 kHz), the copy holds the samples from
// the source's first of the range to its first of the frame after, both rounded the same way:
// its sound's length was rounded apart from its start, and held a sample of the next frame
// (1838 from 1838 at 44.1 kHz, 919 from 1838 at 22.05 kHz). No copy holds more sound than its
// own pictures last, to the nearest sample, for the host cuts it there (3 frames of 24 are
// 2756.25 sample frames of 22.05 kHz, where frames 3 to 5 of the source hold 2757). At 48 kHz no
// frame of 24 falls on a half, and the rows guard the rest. Reference: ffmpeg's decoding of the
// source's sound beside its pictures, which the host reads, from the sample at each frame's
// time, a half rounded up.
TEST_F(TrimSound, ARangeHalfASampleFromTwoRoundsAsItsSource)
{
    constexpr int kFrames = 48;
    const struct
    {
        int soundRate;
        int timeScale;
        const char* codec;
    } sources[] = {
        {44100, 600, "pcm_s16le"},   {44100, 1000, "pcm_s24le"}, {44100, 2997, "pcm_s16le"},
        {44100, 90000, "pcm_f32le"}, {22050, 600, "pcm_s16le"},  {22050, 1000, "pcm_s16le"},
        {22050, 90000, "pcm_s24le"}, {48000, 600, "pcm_s16le"},  {48000, 1000, "pcm_s16le"},
        {48000, 90000, "pcm_s16le"},
    };
    const std::filesystem::path movie = mFolder / "movie.mov";
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(fmt::format("{} at {} beside 24 at 1/{}", source.codec, source.soundRate,
                                 source.timeScale));
        std::filesystem::remove(movie);
        MakeMovie(movie, {.width = 34, .height = 18, .frames = kFrames, .rate = "24"},
                  fmt::format("{} -c:v libx264 -bf 2 -c:a {} -video_track_timescale {}",
                              SoundInput(1, source.soundRate, 3), source.codec, source.timeScale));
        const nlohmann::json described = Info(movie);
        ASSERT_EQ(described.at("video").at("frames"), kFrames);
        ASSERT_EQ(described.at("video").at("rate"), nlohmann::json::array({24, 1}));
        const std::vector<float> whole = DecodeSoundBesidePictures(movie);
        ASSERT_TRUE(Read(movie, 0) == whole);
        // Where the host's frame begins among the samples, a half rounded up.
        const auto sampleOf = [&](int frame) {
            return size_t((int64_t{frame} * source.soundRate * 2 + 24) / 48);
        };
        for (const auto& [start, count] : {std::pair{1, 1},
                                           {1, 2},
                                           {2, 1},
                                           {3, 3},
                                           {6, 2},
                                           {7, 3},
                                           {10, 1},
                                           {13, 2},
                                           {kFrames - 3, 3}}) {
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            ASSERT_NO_FATAL_FAILURE(Trim(movie, start, count, copy));
            const size_t first = sampleOf(start);
            const size_t lasts = size_t((int64_t{count} * source.soundRate * 2 + 24) / 48);
            const size_t end = std::min({sampleOf(start + count), first + lasts, whole.size()});
            const std::vector<float> kept = Read(copy, 0);
            EXPECT_EQ(Info(copy).at("audio").at(0).at("samples"), end - first);
            EXPECT_TRUE(kept == std::vector<float>(whole.begin() + ptrdiff_t(first),
                                                   whole.begin() + ptrdiff_t(end)))
                << kept.size() << " read of " << end - first;
        }
    }
}

// Uncompressed sound whose first edit is silence and whose second begins part way into its media,
// inside a chunk: the demuxer hands out the whole chunk, with the frames before the edit to be
// skipped, and a copy whose range took the edit's start played them (the 25 sample frames before
// the media edit's first in the silence's last, from sample 11000 of 44.1 kHz 250 ms late), and
// those past the next packet's start where the skip reaches into it. Every copy holds the host's
// samples of its range, beside pictures at several rates and time scales, and alone. Reference:
// ffmpeg's decoding of the track without its edits, after the silence that the empty edit states,
// which the host reads; each range's samples from its first frame's, a half rounded up, for as
// long as its frames last to a sample either way.
TEST_F(TrimSound, ACopyAfterAnEmptyEditAndALateMediaEditHoldsTheHostsSamples)
{
    const struct
    {
        int soundRate;
        const char* codec;
        const char* rate;   ///< of the pictures; none for sound alone
        int timeScale;      ///< of the pictures
        int64_t mediaStart; ///< where the media edit begins, in sample frames
        int channels = 1;
    } sources[] = {
        {44100, "pcm_s16le", "24", 600, 1000},
        {48000, "pcm_s24le", "24", 90000, 1234},
        {44100, "pcm_s24le", "30000/1001", 2997, 333},
        {48000, "pcm_s16le", "30000/1001", 30000, 3001},
        {44100, "pcm_s16le", nullptr, 0, 1000},
        {48000, "pcm_s24le", nullptr, 0, 1234},
        {44100, "pcm_f32le", nullptr, 0, 3001},
        // Stereo: the skip counts whole sample frames, over several packets.
        {44100, "pcm_u8", nullptr, 0, 5000, 2},
        {48000, "pcm_s16be", "25", 25, 2049, 2},
    };
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path movie = mFolder / "movie.mov";
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(fmt::format("{} at {} beside {} at 1/{}", source.codec, source.soundRate,
                                 source.rate ? source.rate : "nothing", source.timeScale));
        std::filesystem::remove(made);
        const bool isAlone = source.rate == nullptr;
        if (isAlone) {
            MakeSoundMovie(made, source.channels, source.soundRate, 2,
                           fmt::format("-c:a {}", source.codec));
        } else {
            MakeMovie(made, {.width = 34, .height = 18, .frames = 48, .rate = source.rate},
                      fmt::format("{} -c:v libx264 -bf 2 -c:a {} -video_track_timescale {}",
                                  SoundInput(source.channels, source.soundRate, 2), source.codec,
                                  source.timeScale));
        }
        // 300 ms of silence, then 1.2 s of the media from source.mediaStart, in a movie of 1/1000.
        TestMovie edited = LoadMovie(made);
        ASSERT_EQ(edited.timeScale, 1000u);
        TestTrack* sound = nullptr;
        for (TestTrack& track : edited.tracks) {
            if (track.mediaType == "soun")
                sound = &track;
        }
        ASSERT_NE(sound, nullptr);
        sound->edits = {{300, -1}, {1200, int32_t(source.mediaStart)}};
        std::filesystem::remove(movie);
        WriteMovie(movie, edited);
        const auto ch = size_t(source.channels);
        const auto silence = size_t(source.soundRate * 3 / 10);
        const auto shown = size_t(source.soundRate * 12 / 10);
        const std::vector<float> media = DecodeSound(made, 0, {}, "-ignore_editlist 1");
        ASSERT_GE(media.size(), (size_t(source.mediaStart) + shown) * ch);
        std::vector<float> expected(silence * ch, 0.0f);
        expected.insert(expected.end(), media.begin() + source.mediaStart * ptrdiff_t(ch),
                        media.begin() + (source.mediaStart + ptrdiff_t(shown)) * ptrdiff_t(ch));
        const std::vector<float> whole = Read(movie, 0);
        ASSERT_TRUE(whole == expected) << whole.size() << " read of " << expected.size();
        // Frame by frame, or sample by sample alone: where the host's frame begins, in samples.
        int64_t numerator = 1;
        int64_t denominator = 1;
        if (!isAlone) {
            const std::string rate = source.rate;
            numerator = std::stoll(rate);
            denominator = rate.find('/') == std::string::npos
                              ? 1
                              : std::stoll(rate.substr(rate.find('/') + 1));
        }
        const auto sampleOf = [&](int64_t frame) {
            if (isAlone)
                return size_t(frame);
            return size_t((frame * source.soundRate * denominator * 2 + numerator) /
                          (2 * numerator));
        };
        // The frame that the media edit begins in.
        int64_t edge = 0;
        while (sampleOf(edge + 1) <= silence)
            ++edge;
        const auto at = int64_t(silence);
        const std::vector<std::pair<int64_t, int64_t>> ranges =
            isAlone
                ? std::vector<std::pair<int64_t, int64_t>>{{at - 25, 100},
                                                           {at - 1, 2},
                                                           {0, at + 500}}
                : std::vector<std::pair<int64_t, int64_t>>{{edge, 1}, {edge - 1, 3}, {0, edge + 2}};
        for (const auto& [start, count] : ranges) {
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            ASSERT_NO_FATAL_FAILURE(Trim(movie, int(start), int(count), copy));
            const size_t first = sampleOf(start);
            // As long as its frames, to a sample either way (the frames' own rounding), or to
            // the sound's end; from the range's first sample.
            const int64_t twice =
                (isAlone ? 2 * count : 2 * count * source.soundRate * denominator / numerator);
            const auto shortest = std::min(size_t(twice / 2), whole.size() / ch - first) * ch;
            const auto longest = std::min(size_t((twice + 1) / 2), whole.size() / ch - first) * ch;
            const std::vector<float> kept = Read(copy, 0);
            ASSERT_GE(kept.size(), shortest);
            ASSERT_LE(kept.size(), longest);
            EXPECT_TRUE(kept ==
                        std::vector<float>(whole.begin() + ptrdiff_t(first * ch),
                                           whole.begin() + ptrdiff_t(first * ch + kept.size())))
                << "the media edit's sample " << FindSoundAmong(media, kept).value_or(SIZE_MAX)
                << " first";
        }
    }
}

// A movie of sound alone whose demuxer hands out other samples than the host counts, a file cut
// short in its media or an edit that reaches past the media, is trimmed to the host's count: a
// range at its end is copied whole, and a range past it or over it is refused as one that the
// movie lacks, with no copy left, where a short copy was written and reported as made. Compressed
// sound cut short keeps the length that its tables state, though it holds fewer packets whole: a
// range past those is refused as one that the file lacks (result 3), not as one that no copy shows
// (2). Reference: the samples that were encoded, by ffmpeg, less the 1000 that the edit's move
// leaves out, which the host's count of an edit past the media is; ffmpeg's decoding of the cut
// file, which ends with its last whole packet; ffprobe's length of each copy.
TEST_F(TrimSound, ACopyOfSoundAloneHoldsTheRangeAsTheHostCountsTheSource)
{
    const struct
    {
        const char* codec;
        int rate;
        bool isCut;          ///< the file loses its last bytes; else the edit starts 1000 in
        bool isUncompressed; ///< ffprobe counts its copy's samples exactly
    } sources[] = {
        {"pcm_s16le", 44100, true, true}, {"pcm_s16le", 44100, false, true},
        {"pcm_s24le", 48000, true, true}, {"pcm_s24le", 48000, false, true},
        {"pcm_s16be", 8000, true, true},  {"pcm_s16be", 8000, false, true},
        {"aac", 44100, true, false},      {"aac", 48000, false, false},
    };
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path movie = mFolder / "alone.mov";
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(fmt::format("{} at {}, {}", source.codec, source.rate,
                                 source.isCut ? "cut short" : "edit past the media"));
        std::filesystem::remove(made);
        std::filesystem::remove(movie);
        MakeSoundMovie(made, 1, source.rate, 0.987,
                       fmt::format("-c:a {} -movflags +faststart", source.codec));
        if (source.isCut) {
            std::filesystem::copy_file(made, movie);
            std::filesystem::resize_file(movie, std::filesystem::file_size(made) - 1000);
        } else {
            TestMovie moved = LoadMovie(made);
            ASSERT_EQ(moved.tracks.size(), 1u);
            ASSERT_EQ(moved.tracks[0].edits.size(), 1u);
            moved.tracks[0].edits[0].mediaTime += 1000;
            WriteMovie(movie, moved);
        }
        const int64_t count = Info(movie).at("audio").at(0).at("samples");
        ASSERT_GT(count, 1000);
        // Where the samples that the file holds end.
        int64_t held = count;
        if (source.isCut) {
            ASSERT_LT(count, int64_t(DecodeSound(made).size()));
            if (!source.isUncompressed) {
                held = int64_t(DecodeSound(movie).size());
                ASSERT_LT(held, count - 1000);
            }
        } else {
            const auto encoded =
                int64_t(Ffmpeg({}, SoundInput(1, source.rate, 0.987) + "-f f32le", {"-"}).size() /
                        sizeof(float));
            ASSERT_EQ(count, encoded - 1000);
        }
        SCOPED_TRACE(testing::Message()
                     << "the host counts " << count << ", the file holds " << held);
        for (const auto& [start, length] : {std::pair{held - 1, int64_t{1}},
                                            {held - 540, int64_t{540}},
                                            {held - 600, int64_t{100}}}) {
            SCOPED_TRACE(testing::Message() << start << " + " << length);
            ASSERT_NO_FATAL_FAILURE(Trim(movie, int(start), int(length), copy));
            EXPECT_EQ(Info(copy).at("audio").at(0).at("samples"), length);
            if (source.isUncompressed) {
                EXPECT_EQ(std::stoll(ProbeStreams(copy, "duration_ts").at(0)), length);
                const std::string wav =
                    Solvane({}, {"audio", movie, "--start", std::to_string(start), "--count",
                                 std::to_string(length), "-o", "-"});
                const size_t data = wav.find("data");
                ASSERT_NE(data, std::string::npos);
                std::vector<float> wanted((wav.size() - data - 8) / 4);
                std::memcpy(wanted.data(), wav.data() + data + 8, wanted.size() * sizeof(float));
                EXPECT_EQ(int64_t(wanted.size()), length);
                EXPECT_TRUE(Read(copy, 0) == wanted);
            }
        }
        const std::string lacked =
            fmt::format("are not all in the movie, which has {} (result 3)", count);
        const std::string cut = fmt::format(
            "are not all in the file, which is cut short and holds sample frames 0 to {} whole "
            "(result 3)",
            held - 1);
        struct Refusal
        {
            int64_t start;
            int64_t length;
            std::string cause;
        };
        std::vector<Refusal> refusals = {{count, 1, lacked},
                                         {count - 1, 2, lacked},
                                         {count - 40, 540, lacked},
                                         {0, count + 1, lacked}};
        if (held < count) {
            refusals.insert(refusals.end(),
                            {{held, 1, cut}, {held - 1, 2, cut}, {held - 100, 1000, cut}});
        }
        for (const auto& [start, length, cause] : refusals) {
            SCOPED_TRACE(testing::Message() << start << " + " << length);
            std::filesystem::remove(copy);
            const ToolResult refused = RunTrim(movie, int(start), int(length), copy);
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_NE(refused.err.find(fmt::format("sample frames {} to {} {}", start,
                                                   start + length - 1, cause)),
                      std::string::npos)
                << refused.err;
            EXPECT_FALSE(std::filesystem::exists(copy));
        }
    }
}

// A range that ends at the host's count of a compressed movie of sound alone is copied, where the
// movie server counts that sound otherwise (its AC-3 ends short of the host's by a few samples):
// which range a movie lacks is the host's to say. Reference: the host's read of the source over
// the range, and ffmpeg's decode of the whole source, whose length bounds the host's count.
TEST_F(TrimSound, ARangeAtTheEndOfCompressedSoundAloneIsCopied)
{
    const struct
    {
        const char* codec;
        int rate;
        bool isExact; ///< a copy decodes to the host's samples of its source over the range
    } sources[] = {{"ac3", 44100, true},
                   {"ac3", 48000, true},
                   {"aac", 44100, false},
                   {"libmp3lame", 48000, true}};
    const std::filesystem::path movie = mFolder / "alone.mov";
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(fmt::format("{} at {}", source.codec, source.rate));
        std::filesystem::remove(movie);
        MakeSoundMovie(movie, 2, source.rate, 1.013, fmt::format("-c:a {}", source.codec));
        const int64_t count = Info(movie).at("audio").at(0).at("samples");
        ASSERT_GT(count, 2000);
        ASSERT_LE(count * 2, int64_t(DecodeSound(movie, 0, {}, "-ignore_editlist 1").size()));
        for (const auto& [start, length] : {std::pair{count - 1, int64_t{1}},
                                            {count - 1500, int64_t{1500}},
                                            {int64_t{0}, count}}) {
            SCOPED_TRACE(testing::Message() << start << " + " << length);
            ASSERT_NO_FATAL_FAILURE(Trim(movie, int(start), int(length), copy));
            EXPECT_EQ(Info(copy).at("audio").at(0).at("samples"), length);
            if (!source.isExact) {
                continue;
            }
            const std::string wav = Solvane({}, {"audio", movie, "--start", std::to_string(start),
                                                 "--count", std::to_string(length), "-o", "-"});
            const size_t data = wav.find("data");
            ASSERT_NE(data, std::string::npos);
            std::vector<float> wanted((wav.size() - data - 8) / 4);
            std::memcpy(wanted.data(), wav.data() + data + 8, wanted.size() * sizeof(float));
            EXPECT_EQ(int64_t(wanted.size()), 2 * length);
            EXPECT_TRUE(Read(copy, 0) == wanted);
        }
    }
}
