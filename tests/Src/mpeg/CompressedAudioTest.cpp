// Sound through the demuxer, against ffmpeg's decoding of the same movie.
#include "tests/Src/mpeg/MpegTest.h"

#include "host/driver/AudioStream.h"
#include "host/driver/ImportError.h"
#include "host/suites/FrameCache.h"

#include <cstring>
#include <functional>
#include <span>

namespace Testing {
namespace {

using Solvane::AudioBlock;
using Solvane::AudioStream;
using Solvane::Movie;
using Texts = std::vector<std::string>;

/// AAC fills gaps in the spectrum with noise, which a seek reseeds. A shift by one sample makes
/// differences of 0.02 and more. AC-3 seeds its noise from each frame, as ffmpeg does when asked.
constexpr float kNoiseAfterSeek = 0.004f;

/// `reference` is interleaved, and silent beyond its end.
float GreatestDifference(const AudioBlock& block, const std::vector<float>& reference, size_t start)
{
    float greatest = 0;
    for (size_t channel = 0; channel < block.size(); ++channel) {
        for (size_t sample = 0; sample < block[channel].size(); ++sample) {
            const size_t index = (start + sample) * block.size() + channel;
            const float expected = index < reference.size() ? reference[index] : 0;
            greatest = std::max(greatest, std::abs(block[channel][sample] - expected));
        }
    }
    return greatest;
}

/// The selector itself, with buffers that begin as 9.
ImportResult ReadStereo(const Movie& movie, int64_t start, uint32_t count, AudioBlock& block)
{
    block.assign(2, std::vector<float>(count, 9));
    float* buffers[] = {block[0].data(), block[1].data()};
    AudioRecord record{start, count, buffers};
    return movie.Send(Selector::ImportAudio, record);
}

class AudioTest : public MpegTest
{
protected:
    void Encode(const std::string& options, int channels = 2, int rate = 48000,
                const std::string& decoder = {})
    {
        MakeSoundMovie(mPath, channels, rate, 2, options);
        const bool isAc3 = options.find("-c:a ac3") != std::string::npos;
        mReference = DecodeSound(mPath, 0, decoder, isAc3 ? "-cons_noisegen 1" : "");
    }

    ImportResult ResultOfOpening(int32_t stream = 0)
    try {
        const Movie movie(*mPlugin, mPath, stream);
        return ImportResult::Ok;
    } catch (const Solvane::ImportError& error) {
        return error.GetResult();
    }

    /// With pictures, and with a time scale in which the sound's tables cannot be trusted.
    void MakeMovieThatNeedsAFullParse()
    {
        MakeMovie(mPath, {.frames = 25}, SoundInput(2, 48000, 1) + "-c:v mjpeg -c:a mp3");
        mReference = DecodeSound(mPath);
        TestMovie movie = LoadMovie(mPath);
        TestTrack& sound = movie.tracks[1];
        sound.timeScale *= 2;
        sound.edits[0].mediaTime *= 2;
        for (TestSample& sample : sound.samples)
            sample.duration *= 2;
        WriteMovie(mPath, movie);
    }

    /// The demuxer's errors on the way; the sound must be right whichever way that was.
    Texts ErrorsOfPlaying()
    {
        Trace("Pellory", 5);
        Solvane::FrameCache::Instance().Clear();
        const Movie movie(*mPlugin, mPath);
        EXPECT_EQ(GreatestDifference(AudioStream(movie).Read(30000, 9000), mReference, 30000), 0);
        return TakeTraces("Error_printf: ");
    }

    std::vector<float> mReference;
};

struct Sound
{
    std::string name;
    std::string options;
    int channels;
    int rate;
    std::string reportedAs;
    float noiseAfterSeek = 0;
    /// ffmpeg's decoder for the reference, where it is not its first for the codec.
    std::string decoder = {};
};

class CompressedAudio : public AudioTest, public testing::WithParamInterface<Sound>
{};

TEST_P(CompressedAudio, MatchesFfmpegFromTheStartAndAfterSeeks)
{
    const Sound& sound = GetParam();
    Encode(sound.options, sound.channels, sound.rate, sound.decoder);
    SetFlag("MPEGAACAudioRandomAccess", "true");
    Trace("Usage", 10);
    Trace("Pellory", 5);
    const Movie movie(*mPlugin, mPath);
    const int64_t length = movie.GetInfo().audioDuration;
    // ffmpeg marks the padding of the last packet as such, except in AC-3 and layer 2.
    const bool isPadded = sound.reportedAs == "ac-3" || sound.reportedAs == "mp2 ";
    EXPECT_EQ(length, isPadded ? std::ssize(mReference) / sound.channels : 2 * sound.rate);
    EXPECT_EQ(movie.GetInfo().audioChannels, sound.channels);
    EXPECT_EQ(movie.GetInfo().audioSampleRate, sound.rate);
    EXPECT_EQ(movie.GetInfo().audioAccess, AudioAccess::Random);
    EXPECT_FALSE(TakeTraces(sound.reportedAs).empty());

    mReference.resize(size_t(length * sound.channels));
    AudioStream stream(movie);
    for (int64_t start = 0; start < length; start += 7001)
        ASSERT_EQ(GreatestDifference(stream.Read(start, 7001), mReference, start), 0) << start;
    for (const int64_t start :
         {length - 200, length / 2 + 1, int64_t{5000}, int64_t{1500}, int64_t{3}}) {
        EXPECT_LE(GreatestDifference(stream.Read(start, 3000), mReference, start),
                  sound.noiseAfterSeek)
            << start;
    }
    EXPECT_EQ(FindCacheFiles("index").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    , CompressedAudio,
    testing::Values(Sound{"Aac", "-c:a aac -aac_pns 0", 2, 44100, "AAC ", 1e-6f},
                    Sound{"AacSurround", "-c:a aac -f mp4", 6, 48000, "AAC ", kNoiseAfterSeek},
                    Sound{"Ac3", "-c:a ac3", 2, 48000, "ac-3"},
                    Sound{"Ac3Surround", "-c:a ac3", 6, 48000, "ac-3"},
                    // The floating-point decoder, whose output a lead-in makes exact.
                    Sound{"Mp2", "-c:a mp2 -f mp4", 2, 48000, "mp2 ", 0, "mp2float"},
                    Sound{"Mp2MonoAt32kHz", "-c:a mp2 -f mp4", 1, 32000, "mp2 ", 0, "mp2float"},
                    Sound{"Mp3", "-c:a mp3", 2, 44100, "mp3 "},
                    Sound{"Mp3AtALowRate", "-c:a mp3 -b:a 8k", 1, 22050, "mp3 "},
                    Sound{"ALaw", "-c:a pcm_alaw", 3, 8000, "ALAW"}),
    [](const auto& info) { return info.param.name; });

TEST_F(AudioTest, AacIsSequentialByDefault)
{
    Encode("-c:a aac");
    const Movie movie(*mPlugin, mPath);
    EXPECT_EQ(movie.GetInfo().audioAccess, AudioAccess::Sequential);
    EXPECT_EQ(movie.GetInfo().audioSampleType, AudioSampleType::Compressed);
    mReference.resize(2 * 96000);

    // The start that is asked for, the count, and where the samples come from.
    const std::array<int, 3> reads[] = {{0, 24000, 0},    {48000, 100, 24000}, {0, 95800, 0},
                                        {5, 1000, 95800}, {5, 100, 96000},     {0, 2000, 0}};
    for (const auto& [start, count, source] : reads) {
        AudioBlock block;
        EXPECT_EQ(ReadStereo(movie, start, count, block), ImportResult::Ok);
        EXPECT_EQ(GreatestDifference(block, mReference, source), 0) << source;
    }
}

TEST_F(AudioTest, RandomAccessContinuesEndsAndCanBeSwitchedOff)
{
    Encode("-c:a mp3");
    {
        const Movie movie(*mPlugin, mPath);
        AudioBlock block;
        ReadStereo(movie, 500, 100, block);
        ReadStereo(movie, -7, 100, block);
        EXPECT_EQ(GreatestDifference(block, mReference, 600), 0);
        EXPECT_EQ(ReadStereo(movie, 96000, 3, block), ImportResult::Ok);
        EXPECT_EQ(block[1], std::vector<float>(3, 0));
        EXPECT_EQ(ReadStereo(movie, 96001, 3, block), ImportResult::Declined);
        EXPECT_EQ(block[1], std::vector<float>(3, 9));
    }
    SetFlag("MPEGAllAudioRandomAccess", "false");
    EXPECT_EQ(Movie(*mPlugin, mPath).GetInfo().audioAccess, AudioAccess::Sequential);
}

TEST_F(AudioTest, EachEnabledTrackIsAStreamWhateverItsCodec)
{
    const std::string codecs[] = {"aac",       "ac3",       "mp3",       "pcm_u8",   "pcm_s16be",
                                  "pcm_s24le", "pcm_s32be", "pcm_f32le", "pcm_f64be"};
    std::string inputs;
    std::string options = "-disposition:a default -disposition:a:2 0";
    for (int track = 0; track < std::ssize(codecs); ++track) {
        inputs += SoundInput(1 + track % 2, track % 3 ? 48000 : 32000, 0.25 + track / 8.0);
        options += fmt::format(" -map {0} -c:a:{0} {1}", track, codecs[track]);
    }
    Ffmpeg({}, inputs + options, {mPath});

    for (int stream = 0; stream < 8; ++stream) {
        const int track = stream < 2 ? stream : stream + 1;
        const Movie movie(*mPlugin, mPath, stream);
        const auto length = uint32_t(movie.GetInfo().audioDuration);
        EXPECT_NEAR(length, (track % 3 ? 48000 : 32000) * (0.25 + track / 8.0),
                    track == 1 ? 1536 : 0);
        EXPECT_EQ(movie.HasMoreStreams(), stream < 7);
        EXPECT_EQ(movie.GetInfo().audioSampleType == AudioSampleType::Int24, track == 5);
        const std::vector<float> reference =
            DecodeSound(mPath, track, {}, codecs[track] == "ac3" ? "-cons_noisegen 1" : "");
        EXPECT_EQ(GreatestDifference(AudioStream(movie).Read(0, length), reference, 0), 0)
            << codecs[track];
    }
    EXPECT_EQ(ResultOfOpening(8), ImportResult::NoMoreStreams);
}

TEST_F(AudioTest, FiveChannelsAreServedAsSixWithASilentLfe)
{
    Encode("-c:a ac3", 5);
    const Movie movie(*mPlugin, mPath);
    AudioBlock block = AudioStream(movie).Read(0, 20000);
    ASSERT_EQ(block.size(), 6u);
    EXPECT_EQ(block[3], std::vector<float>(20000, 0));
    block.erase(block.begin() + 3);
    EXPECT_EQ(GreatestDifference(block, mReference, 0), 0);
}

TEST_F(AudioTest, EditsAreHonouredToTheSampleOrTheMovieIsRefused)
{
    Encode("-c:a mp3");
    TestMovie edited = LoadMovie(mPath);
    const int32_t delay = edited.tracks[0].edits[0].mediaTime;
    edited.timeScale = 100;
    edited.tracks[0].edits = {{10, -1}, {20, delay + 60001}, {5, -1}, {30, delay + 777}};
    WriteMovie(mPath, edited);

    std::vector<float> expected(2 * 4800);
    expected.insert(expected.end(), &mReference[2 * 60001], &mReference[2 * (60001 + 9600)]);
    expected.resize(expected.size() + 2 * 2400);
    expected.insert(expected.end(), &mReference[2 * 777], &mReference[2 * (777 + 14400)]);
    {
        const Movie movie(*mPlugin, mPath);
        EXPECT_EQ(movie.GetInfo().audioDuration, 31200);
        EXPECT_EQ(GreatestDifference(AudioStream(movie).Read(0, 32000), expected, 0), 0);
    }

    edited.tracks[0].edits[1].rate *= 2;
    WriteMovie(mPath, edited);
    EXPECT_EQ(ResultOfOpening(), ImportResult::NoStreams);
}

// A last edit that the movie's units state to the sample ends at that sample, one or two short of
// the media's end too, whether the track counts in samples or in finer units.
TEST_F(AudioTest, ALastEditStatedToTheSampleEndsThereInAnyFineTimeScale)
{
    Encode("-c:a mp3");
    const TestMovie made = LoadMovie(mPath);
    const int32_t delay = made.tracks[0].edits[0].mediaTime;
    int64_t media = 0;
    for (const TestSample& sample : made.tracks[0].samples)
        media += sample.duration;
    for (const uint32_t perSample : {1u, 2u, 3u}) {
        for (const uint32_t movieScale : {48000u, 96000u, 144000u}) {
            for (const int64_t short_ : {0, 1, 2, 1000}) {
                SCOPED_TRACE(fmt::format("{} units a sample, the movie's {}, {} short", perSample,
                                         movieScale, short_));
                TestMovie movie = made;
                TestTrack& sound = movie.tracks[0];
                sound.timeScale *= perSample;
                for (TestSample& sample : sound.samples)
                    sample.duration *= perSample;
                const int64_t length = media - delay - short_;
                movie.timeScale = movieScale;
                sound.edits = {
                    {uint32_t(length * movieScale / 48000), int32_t(uint32_t(delay) * perSample)}};
                WriteMovie(mPath, movie);
                Solvane::FrameCache::Instance().Clear();
                const Movie played(*mPlugin, mPath);
                EXPECT_EQ(played.GetInfo().audioDuration, length);
                AudioBlock block;
                ASSERT_EQ(ReadStereo(played, 0, uint32_t(length), block), ImportResult::Ok);
                // ffmpeg's decoding ends where the encoder's edit did.
                const auto compared = std::min(size_t(length), mReference.size() / 2);
                block[0].resize(compared);
                block[1].resize(compared);
                EXPECT_EQ(GreatestDifference(block, mReference, 0), 0);
            }
        }
    }
}

// A packet that the decoder refuses is silence for as long as the tables say it lasts, and the
// sound goes on after it in time: each other sample is that of ffmpeg's decoding of the undamaged
// movie, but for the few packets after the damage that lean on it (through MPEG audio's bit
// reservoir and either codec's overlap), in linear play as after seeks.
TEST_F(AudioTest, ADamagedPacketIsSilenceInItsPlaceAndTheSoundGoesOnInTime)
{
    struct Case
    {
        std::string name;
        std::string options;
        int64_t packetLength;
        std::vector<size_t> damaged;
        std::function<void(std::string&)> damage;
        int64_t leaning;         ///< the packets after a damaged one that may differ
        std::string checks = {}; ///< the options with which ffmpeg's decoder finds the damage
    };
    const Case cases[] = {
        // A byte that the frame's check sum catches.
        {"Ac3",
         "-c:a ac3",
         1536,
         {20},
         [](std::string& bytes) { bytes[100] ^= 0x55; },
         1,
         "-cons_noisegen 1 -err_detect crccheck+explode"},
        {"Mp3WithoutItsHeader",
         "-c:a mp3",
         1152,
         {13, 60},
         [](std::string& bytes) { bytes.replace(0, 4, 4, '\0'); },
         4},
        {"Mp3OfNoise",
         "-c:a mp3",
         1152,
         {30, 31, 70},
         [](std::string& bytes) { bytes = Noise(bytes.size(), 7); },
         4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Encode(test.options);
        const int64_t length = Movie(*mPlugin, mPath).GetInfo().audioDuration;
        TestMovie movie = LoadMovie(mPath);
        TestTrack& track = movie.tracks.at(0);
        for (const size_t packet : test.damaged)
            test.damage(track.samples.at(packet).bytes);
        // The encoder's delay, which the edit leaves out.
        const int64_t delay = track.edits.at(0).mediaTime;
        WriteMovie(mPath, movie);
        // ffmpeg's decoder gives nothing for those packets either.
        EXPECT_LE(std::ssize(DecodeSound(mPath, 0, {}, test.checks)),
                  std::ssize(mReference) - 2 * std::ssize(test.damaged) * test.packetLength);

        const Movie damaged(*mPlugin, mPath);
        EXPECT_EQ(damaged.GetInfo().audioDuration, length);
        AudioStream stream(damaged);
        const AudioBlock played = stream.Read(0, uint32_t(length));
        const auto packetOf = [&](int64_t sample) { return (sample + delay) / test.packetLength; };
        int64_t silent = 0;
        int64_t compared = 0;
        for (int64_t sample = 0; sample < length; ++sample) {
            const int64_t packet = packetOf(sample);
            const bool isDamaged = std::ranges::count(test.damaged, size_t(packet)) > 0;
            const bool leans = std::ranges::any_of(test.damaged, [&](size_t at) {
                return packet > int64_t(at) && packet <= int64_t(at) + test.leaning;
            });
            for (size_t channel = 0; channel < 2; ++channel) {
                const float value = played[channel][size_t(sample)];
                if (isDamaged) {
                    silent += value == 0;
                } else if (!leans) {
                    compared += value == mReference.at(size_t(sample) * 2 + channel);
                }
            }
        }
        EXPECT_EQ(silent, 2 * std::ssize(test.damaged) * test.packetLength);
        int64_t expected = 0;
        for (int64_t sample = 0; sample < length; ++sample) {
            const int64_t packet = packetOf(sample);
            expected += 2 * std::ranges::none_of(test.damaged, [&](size_t at) {
                            return packet >= int64_t(at) && packet <= int64_t(at) + test.leaning;
                        });
        }
        EXPECT_EQ(compared, expected);
        // From anywhere, also within or just after a damaged packet, a read gives linear play's.
        for (const size_t packet : test.damaged) {
            for (const int64_t offset : {int64_t{5}, test.packetLength + 7}) {
                const int64_t start = int64_t(packet) * test.packetLength - delay + offset;
                const AudioBlock block = stream.Read(start, 3000);
                for (size_t channel = 0; channel < 2; ++channel)
                    EXPECT_TRUE(std::ranges::equal(
                        block[channel], std::span(played[channel]).subspan(size_t(start), 3000)))
                        << start;
            }
        }
    }
}

// A packet that the tables make last longer than its samples leaves a gap: silence to the
// packet's end, counted in the length, so that the sound after it stays in time with the pictures,
// as ffmpeg's decoding puts it at its times with the gap filled. Reads that begin before, within
// and after the gap give linear play's samples. The pictures outlast the sound, which is not cut.
TEST_F(AudioTest, AGapAfterAPacketIsSilenceAndTheSoundAfterItStaysInTime)
{
    struct Case
    {
        std::string name;
        std::string video;
        int rate;
        int shifted; ///< the first packet after the gap
        int gap;     ///< in samples
        /// The sound's time scale as a multiple of its rate, which ffmpeg makes equal.
        uint32_t scale = 1;
    };
    const Case cases[] = {
        {"ProResOneSecond", "-c:v prores_ks", 48000, 100, 48000},
        {"H264OneSecondEarly", "-c:v libx264 -bf 2", 48000, 3, 48000},
        {"ProResFewPacketsEarly", "-c:v prores_ks", 44100, 2, 3 * 1024 + 301},
        {"H264FewPacketsLate", "-c:v libx264 -bf 2", 44100, 125, 2 * 1024 + 77},
        {"ProResAtThriceTheRate", "-c:v prores_ks", 32000, 50, 5000, 3},
    };
    SetFlag("MPEGAACAudioRandomAccess", "true");
    const std::filesystem::path made = mFolder / "made.mov";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MakeMovie(made, {.width = 66, .height = 38, .frames = 150, .rate = "30000/1001"},
                  SoundInput(2, test.rate, 3) + test.video +
                      " -c:a aac -aac_pns 0 -video_track_timescale 30000");
        Ffmpeg({"-i", made}, "-c copy",
               {"-bsf:a",
                fmt::format("setts=ts=if(gte(N\\,{})\\,TS+{}\\,TS)", test.shifted, test.gap),
                mPath});
        const std::string bytes = Ffmpeg(
            {"-i", mPath},
            "-map 0:a:0 -af aresample=async=1:min_comp=0:min_hard_comp=0:first_pts=0 -f f32le",
            {"-"});
        std::vector<float> expected(bytes.size() / sizeof(float));
        std::memcpy(expected.data(), bytes.data(), expected.size() * sizeof(float));
        TestMovie gapped = LoadMovie(mPath);
        TestTrack& sound = gapped.tracks.at(1);
        // The same times in a finer scale, whose priming ffmpeg skips otherwise: the reference
        // stays that of the movie as ffmpeg made it.
        if (test.scale != 1) {
            sound.timeScale *= test.scale;
            sound.edits.at(0).mediaTime *= int32_t(test.scale);
            for (TestSample& sample : sound.samples)
                sample.duration *= test.scale;
            WriteMovie(mPath, gapped);
        }
        const int64_t delay = sound.edits.at(0).mediaTime / test.scale;
        const auto gapStart = size_t(test.shifted * 1024 - delay);
        // The fixture: ffmpeg places the gap where it was made.
        ASSERT_TRUE(std::all_of(&expected[2 * gapStart], &expected[2 * (gapStart + test.gap)],
                                [](float value) { return value == 0; }));
        ASSERT_NE(expected[2 * (gapStart + test.gap) + 2], 0);

        const Movie movie(*mPlugin, mPath);
        const int64_t length = movie.GetInfo().audioDuration;
        // The edit's length, rounded to the movie's time scale, which also holds the last sample.
        EXPECT_NEAR(length, std::stoll(ProbeStreams(mPath, "duration_ts").at(1)) / test.scale,
                    test.rate / gapped.timeScale + 1);
        ASSERT_LE(2 * length, std::ssize(expected));
        // ffmpeg plays the last packet on past the edit's end.
        expected.resize(size_t(2 * length));
        AudioStream stream(movie);
        EXPECT_EQ(GreatestDifference(stream.Read(0, uint32_t(length)), expected, 0), 0);
        for (const size_t start : {gapStart - 100, gapStart + size_t(test.gap) / 2,
                                   gapStart + size_t(test.gap) + 5, gapStart + test.gap + 3000})
            EXPECT_LE(GreatestDifference(stream.Read(int64_t(start), 2000), expected, start), 1e-6f)
                << start;
    }
}

// As on the movie client: the length stays the one that the tables state, the samples that the
// file holds read as ffmpeg decodes the whole movie, and a read past them fails rather than give
// silence. A cut within a packet and one at its start, with and without an edit's priming.
TEST_F(AudioTest, AMovieCutShortKeepsItsLengthAndAReadPastItsSamplesEndsEarly)
{
    const struct
    {
        const char* options;
        uint32_t packetSamples;
        /// Into the first packet left out.
        uint32_t cutAt;
    } cases[] = {
        {"-c:a ac3", 1536, 9},
        {"-c:a ac3", 1536, 0},
        {"-c:a mp3", 1152, 100},
        {"-c:a aac -aac_pns 0", 1024, 1},
    };
    SetFlag("MPEGAACAudioRandomAccess", "true");
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.options) + ", cut " + std::to_string(test.cutAt));
        Encode(std::string(test.options) + " -movflags +faststart");
        const int64_t wholeLength = Movie(*mPlugin, mPath).GetInfo().audioDuration;
        const bool isPadded = std::string_view(test.options).starts_with("-c:a ac3");
        ASSERT_EQ(wholeLength, isPadded ? std::ssize(mReference) / 2 : 2 * 48000);
        constexpr size_t kWholePackets = 30;
        const TestMovie made = LoadMovie(mPath);
        std::filesystem::resize_file(mPath,
                                     made.tracks[0].samples[kWholePackets].offset + test.cutAt);
        Solvane::FrameCache::Instance().Clear();

        const Movie movie(*mPlugin, mPath);
        EXPECT_EQ(movie.GetInfo().audioDuration, wholeLength);
        // Short of the last whole packet, whatever the priming that an edit skips.
        const auto held = uint32_t((kWholePackets - 2) * test.packetSamples);
        AudioBlock block;
        ASSERT_EQ(ReadStereo(movie, 0, held, block), ImportResult::Ok);
        EXPECT_EQ(GreatestDifference(block, mReference, 0), 0);
        for (const int64_t start : {int64_t{0}, int64_t{held}, wholeLength / 2})
            EXPECT_EQ(ReadStereo(movie, start, uint32_t(wholeLength - start), block),
                      ImportResult::AudioIncomplete)
                << start;
    }
}

TEST_F(AudioTest, AQuietMovieServesCachedBlocksOnlyAndAllOnceReopened)
{
    Encode("-c:a mp3");
    AudioBlock block;
    ReadStereo(Movie(*mPlugin, mPath), 100, 10, block);

    Movie movie(*mPlugin, mPath);
    movie.Quiet();
    EXPECT_EQ(ReadStereo(movie, 100, 16384, block), ImportResult::Ok);
    EXPECT_EQ(GreatestDifference(block, mReference, 100), 0);
    EXPECT_EQ(ReadStereo(movie, 50000, 100, block), ImportResult::Failed);
    movie.Reopen();
    EXPECT_EQ(ReadStereo(movie, 50000, 100, block), ImportResult::Ok);
    EXPECT_EQ(GreatestDifference(block, mReference, 50000), 0);
}

TEST_F(AudioTest, AFullParseLeavesIndexFilesAndBadOnesOnlyCauseAnother)
{
    MakeMovieThatNeedsAFullParse();
    const Texts quickOpenFails{"the tables do not say where each sample lies"};
    EXPECT_EQ(ErrorsOfPlaying(), quickOpenFails);
    ASSERT_EQ(FindCacheFiles("index").size(), 2u);
    const std::filesystem::path audio = FindCacheFiles(".mcaudioindex").at(0);
    const std::filesystem::path video = FindCacheFiles(".mcvideoindex").at(0);
    const std::string index = ReadFile(audio);
    EXPECT_EQ(ErrorsOfPlaying(), Texts{});

    // The media's hash, then a packet's length.
    for (const size_t place : {size_t{10}, size_t{45}}) {
        WriteFile(audio, std::string(index).replace(place, 1, 1, char(index[place] + 1)));
        EXPECT_EQ(ErrorsOfPlaying(), Texts{"an index file is damaged or stale"});
        EXPECT_EQ(ReadFile(audio), index);
    }
    WriteFile(audio, index.substr(0, 50));
    EXPECT_EQ(ErrorsOfPlaying(), Texts{"an index file is cut short"});

    WriteFile(video, std::string());
    EXPECT_EQ(ErrorsOfPlaying(), Texts{});
    WriteFile(audio, std::string());
    EXPECT_EQ(ErrorsOfPlaying(), Texts{});
    EXPECT_EQ(ReadFile(audio), "");
    std::filesystem::remove(video);
    EXPECT_EQ(ErrorsOfPlaying(), quickOpenFails);
}

TEST_F(AudioTest, IndexingCanBeSwitchedOff)
{
    MakeMovieThatNeedsAFullParse();
    SetFlag("MPEGDisableMainConceptIndexing", "true");
    EXPECT_EQ(ErrorsOfPlaying().size(), 1u);
    EXPECT_EQ(FindCacheFiles("index").size(), 0u);
}

TEST_F(AudioTest, ProtectedAndUnknownSoundIsRefused)
{
    Encode("-c:a adpcm_ms");
    EXPECT_EQ(ResultOfOpening(), ImportResult::NoStreams);
    TestMovie movie = LoadMovie(mPath);
    movie.tracks[0].descriptions[0].replace(4, 4, "drms");
    WriteMovie(mPath, movie);
    EXPECT_EQ(ResultOfOpening(), ImportResult::ProtectedContent);
}

} // namespace
} // namespace Testing
