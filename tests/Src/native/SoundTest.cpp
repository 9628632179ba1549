// Uncompressed sound, sample for sample. Reference: ffmpeg, or the bytes that were written.
#include "host/driver/AudioStream.h"
#include "host/suites/HostServices.h"
#include "platform/core/Trace.h"
#include "tests/Src/native/NativeTest.h"
#include "tests/support/Tools.h"

namespace Testing {
namespace {

using Solvane::AudioBlock;
using Solvane::AudioStream;
using testing::ElementsAre;

/// Silence outside the samples.
AudioBlock Slice(const std::vector<float>& interleaved, size_t stride,
                 const std::vector<size_t>& channels, int64_t start, int64_t count)
{
    AudioBlock block;
    for (const size_t channel : channels) {
        std::vector<float>& samples = block.emplace_back();
        for (int64_t at = start; at < start + count; ++at) {
            const bool isInside = at >= 0 && size_t(at) < interleaved.size() / stride;
            samples.push_back(isInside ? interleaved[size_t(at) * stride + channel] : 0);
        }
    }
    return block;
}

using Sound = NativeTest;

/// Pictures beside two channels of sound that last four seconds, made by ffmpeg.
struct SoundBesidePictures
{
    const char* video;
    const char* rate;
    int frames;
    uint32_t videoTimeScale, movieTimeScale;
    const char* audio;
    int sampleRate = 48000;
};

void MakeSoundBesidePictures(const std::filesystem::path& path, const SoundBesidePictures& made)
{
    MakeMovie(path, {.width = 66, .height = 38, .frames = made.frames, .rate = made.rate},
              fmt::format("{} -c:a {} -c:v {} -video_track_timescale {} -movie_timescale {}",
                          SoundInput(2, made.sampleRate, 4), made.audio, made.video,
                          made.videoTimeScale, made.movieTimeScale));
}

/// The movie counts `frames`, and its sound ends where the pictures do, after `pictures` sample
/// frames, its last as ffmpeg decodes it (`expected`, the two channels interleaved).
void ExpectSoundToEndWithThePictures(const Movie& movie, int frames, int64_t pictures,
                                     const std::vector<float>& expected)
{
    EXPECT_EQ(movie.GetFrameCount(), frames);
    const int64_t length = movie.GetInfo().audioDuration;
    EXPECT_EQ(length, pictures);
    if (length < 2 || length > pictures)
        return;
    const AudioBlock last = AudioStream(movie).Read(length - 2, 2);
    EXPECT_THAT(last[1],
                ElementsAre(expected[size_t(2 * length - 3)], expected[size_t(2 * length - 1)]));
}

TEST_F(Sound, EveryFormatIsExactFromAnyStart)
{
    const std::pair<const char*, int32_t> formats[] = {
        {"u8", 1},    {"s8", 2},     {"s16le", 3},  {"s16be", 8},  {"s24le", 4}, {"s24be", 9},
        {"s32le", 5}, {"s32be", 10}, {"f32le", 11}, {"f32be", 11}, {"f64le", 7}, {"f64be", 7}};
    for (const auto& [name, sampleType] : formats) {
        SCOPED_TRACE(name);
        // With pictures in between, the sound lies in many chunks. The high rate makes it 'lpcm'.
        const int rate = sampleType % 3 == 0 ? 96000 : 44100;
        MakeMovie(mPath, {.frames = 10}, SoundInput(2, rate, 0.4) + "-c:v png -c:a pcm_" + name);
        const std::vector<float> expected = DecodeSound(mPath);
        const Movie movie(mPlugin, mPath);
        const int64_t length = movie.GetInfo().audioDuration;
        EXPECT_EQ(length, rate * 4 / 10);
        EXPECT_EQ(+movie.GetInfo().audioSampleRate, rate);
        EXPECT_EQ(int32_t(movie.GetInfo().audioSampleType), sampleType);

        AudioStream audio(movie);
        const std::pair<int64_t, int64_t> ranges[] = {
            {0, length}, {length - 7, 20}, {1023, 5001}, {-5, 9}, {length, 3}, {INT32_MIN, 3}};
        for (const auto& [start, count] : ranges) {
            EXPECT_TRUE(audio.Read(start, uint32_t(count)) ==
                        Slice(expected, 2, {0, 1}, start, count))
                << start;
        }
    }
}

TEST_F(Sound, TracksAreWholeStreamsOrSplitIntoTheirChannels)
{
    const auto track = [](int channels, std::string labels) {
        return SoundTrack({.channels = channels, .extensions = labels},
                          Noise(size_t(2 * channels * 500), unsigned(channels)), 70);
    };
    TestMovie source{.tracks = {track(1, ChannelLabels({3})), track(3, ""),
                                track(6, ChannelLabels({3, 1, 2, 5, 6, 4})), track(6, "")}};
    source.tracks.insert(source.tracks.begin() + 1, track(2, ""))->isEnabled = false;
    WriteMovie(mPath, source);

    struct Stream
    {
        int32_t index;
        int track;
        size_t stride;
        std::vector<size_t> channels;
    };
    const Stream streams[] = {{0, 0, 1, {0}}, {1, 2, 3, {0}},
                              {3, 2, 3, {2}}, {4, 3, 6, {1, 2, 0, 5, 3, 4}},
                              {5, 4, 6, {0}}, {10, 4, 6, {5}}};
    for (const Stream& stream : streams) {
        const Movie movie(mPlugin, mPath, stream.index);
        EXPECT_EQ(movie.HasMoreStreams(), stream.index < 10);
        EXPECT_TRUE(AudioStream(movie).Read(33, 400) == Slice(DecodeSound(mPath, stream.track),
                                                              stream.stride, stream.channels, 33,
                                                              400))
            << stream.index;
    }
    EXPECT_EQ(ResultOf(mPath, 11), 19);
    EXPECT_EQ(ResultOf(mPath, -1), 19);
}

TEST_F(Sound, TwentyFourBitsStoredInFourBytesAreReadAsThirtyTwo)
{
    const SoundFormat format{.code = "in24", .channels = 1, .version = 1, .bytesPerFrame = 4};
    const Movie movie = Open({.tracks = {SoundTrack(format, U32(0x40000000) + U32(0xE0000000))}});
    EXPECT_THAT(AudioStream(movie).Read(0, 2)[0], ElementsAre(0.5f, -0.25f));
}

TEST_F(Sound, ATrackWhoseFramesHaveNoBytesIsRefused)
{
    // The description claims these; the samples are written two bytes at a time.
    const SoundFormat formats[] = {{.code = "twos", .channels = 1, .bits = 4, .bytesPerFrame = 2},
                                   {.code = "twos", .channels = 0, .bits = 8, .bytesPerFrame = 2},
                                   {.code = "sowt", .channels = 2, .bits = 0, .bytesPerFrame = 2}};
    for (const SoundFormat& format : formats) {
        TestMovie movie{.tracks = {SoundTrack(format, Noise(4000, 1))}};
        EXPECT_EQ(ResultOf(WriteMovie(mPath, movie)), 32) << format.channels << " " << format.bits;
    }
}

TEST_F(Sound, AFileCutShortHasTheSamplesThatItHoldsAndShortensItsVideo)
{
    TestTrack sound = SoundTrack({.channels = 1, .sampleRate = 1000}, Noise(2 * 200, 1), 200);
    TestTrack video = TinyTrack(5);
    video.samplesPerChunk = 5;
    TestMovie source{.tracks = {video, sound}, .headerFirst = true};
    const std::vector<float> expected = DecodeSound(WriteMovie(mPath, source));
    resize_file(mPath, source.tracks[1].samples[0].offset + 2 * 130 + 1);

    Movie movie(mPlugin, mPath);
    EXPECT_EQ(movie.GetInfo().mayBeGrowing, 1);
    EXPECT_EQ(movie.GetFrameCount(), 3);
    EXPECT_EQ(+movie.GetInfo().audioDuration, 120);
    EXPECT_THAT(AudioStream(movie).Read(129, 2)[0], ElementsAre(expected[129], 0));

    movie.Quiet();
    resize_file(mPath, file_size(mPath) - 10);
    movie.Reopen();
    EXPECT_THAT(AudioStream(movie).Read(7, 1)[0], ElementsAre(expected[7]));
    EXPECT_THROW(AudioStream(movie).Read(120, 10), Solvane::ImportError);
}

// Where the units of the video that is cut to the sound hold no whole number of samples, the sound
// ends at the nearest sample to the video's end: 6802 units of 1/30000 of a second are 9998.94
// samples at 44100 Hz, of the 10000 that the file holds.
TEST_F(Sound, AFileCutShortEndsItsSoundAtTheNearestSampleToItsVideo)
{
    TestTrack video = TinyTrack(10);
    video.timeScale = 30000;
    for (TestSample& sample : video.samples)
        sample.duration = 1001;
    video.samplesPerChunk = 10;
    TestTrack sound = SoundTrack({.channels = 1, .sampleRate = 44100}, Noise(2 * 14000, 3), 14000);
    TestMovie source{.tracks = {video, sound}, .headerFirst = true};
    WriteMovie(mPath, source);
    resize_file(mPath, source.tracks[1].samples[0].offset + 2 * 10000 + 1);
    ASSERT_EQ(DecodeSound(mPath).size(), 10000u);

    const Movie movie(mPlugin, mPath);
    EXPECT_EQ(+movie.GetInfo().audioDuration, 9999);
}

TEST_F(Sound, SoundUnderALongVideoKeepsItsLastSample)
{
    // The frames last 10001 seconds, in which single precision cannot count the samples.
    TestTrack video = TinyTrack(2);
    video.timeScale = 2;
    video.samples[0].duration = video.samples[1].duration = 10001;
    const SoundFormat format{.code = "twos", .channels = 1, .bits = 8, .sampleRate = 1679};
    const Movie movie = Open({.tracks = {video, SoundTrack(format, Zeros(17'000'000), 1'000'000)}});
    EXPECT_EQ(+movie.GetInfo().audioDuration, 10001 * 1679);
}

// A sound's own edit that ends within a sample, in a movie's time scale finer than the samples
// or coarser, ends it at the nearest sample, as ffmpeg reads it (and as a trim writes the sound
// that ends with its pictures): halves and more keep that sample, less does not.
TEST_F(Sound, ASoundsEditEndsAtTheNearestSample)
{
    struct Case
    {
        uint32_t movieScale;
        int sampleRate;
        uint32_t edit;
    };
    for (const Case& shape : {Case{90000, 48000, 1314}, Case{90000, 48000, 1313},
                              Case{1000, 44100, 35}, Case{1000, 44100, 37}, Case{600, 44100, 19}}) {
        SCOPED_TRACE(testing::Message()
                     << shape.edit << " of 1/" << shape.movieScale << " at " << shape.sampleRate);
        // A chunk to each sample, which ffmpeg then reads one at a time, to the edit's end.
        TestTrack sound =
            SoundTrack({.channels = 2, .sampleRate = shape.sampleRate}, Noise(4 * 2000, 5), 1);
        sound.edits = {{.duration = shape.edit}};
        TestMovie source{.timeScale = shape.movieScale, .tracks = {sound}};
        WriteMovie(mPath, source);
        const std::vector<float> expected = DecodeSound(mPath);
        const Movie movie(mPlugin, mPath);
        ASSERT_EQ(+movie.GetInfo().audioDuration, std::ssize(expected) / 2);
        const AudioBlock block = AudioStream(movie).Read(0, uint32_t(expected.size() / 2));
        EXPECT_EQ(block, Slice(expected, 2, {0, 1}, 0, std::ssize(expected) / 2));
    }
}

/// Every picture of the first track (ffmpeg writes the video first) made to last one unit: its
/// samples then end long before its header says that it does.
void DamageFirstTrackTiming(const std::filesystem::path& path)
{
    std::string bytes = ReadFile(path);
    const size_t table = bytes.find("stts");
    ASSERT_NE(table, std::string::npos);
    const auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    const uint32_t entries = u32(table + 8);
    for (uint32_t entry = 0; entry < entries; ++entry)
        bytes.replace(table + 16 + 8 * entry, 4, std::string("\0\0\0\1", 4));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sound that outlasts the pictures is cut to them; but pictures whose samples end long before their
// track does have damaged timing, and the intact sound under the track is given whole.
TEST_F(Sound, SoundIsCutToThePicturesTrackNotToPicturesWhoseTimingIsDamaged)
{
    struct Case
    {
        int frames;
        bool damaged;
    };
    for (const auto& [frames, damaged] : {Case{50, true}, Case{25, false}, Case{25, true}}) {
        SCOPED_TRACE(testing::Message() << frames << (damaged ? " damaged" : " intact"));
        MakeMovie(mPath, {.frames = frames}, SoundInput(1, 48000, 2) + "-c:a pcm_s16le -c:v v210");
        const std::vector<float> expected = DecodeSound(mPath);
        ASSERT_EQ(expected.size(), 96000u);
        // ffprobe's length of the pictures as made, at the sound's rate.
        const double pictures = std::stod(ProbeStreams(mPath, "duration").at(0));
        if (damaged)
            DamageFirstTrackTiming(mPath);
        const Movie movie(mPlugin, mPath);
        ASSERT_EQ(movie.GetFrameCount(), frames);
        const int64_t length = movie.GetInfo().audioDuration;
        EXPECT_EQ(length, std::min<int64_t>(96000, std::llround(pictures * 48000))) << pictures;
        const auto last = AudioStream(movie).Read(length - 3, 3);
        EXPECT_THAT(last[0], ElementsAre(expected[size_t(length) - 3], expected[size_t(length) - 2],
                                         expected[size_t(length) - 1]));
    }
}

// Pictures whose every sample lasts one unit of a fine time scale come faster than any movie is
// played: their timing is damaged, even where the track's header was made from it, and the
// intact sound is given whole, as ffmpeg decodes it. Pictures of a real rate, however fast or
// with a unit as coarse, still have the sound cut to them.
TEST_F(Sound, PicturesFasterThanAnyMovieIsPlayedCutNoSound)
{
    struct Case
    {
        uint32_t timeScale, frameDuration;
        unsigned frames;
        bool damaged;
    };
    constexpr int kRate = 48000;
    constexpr int kSeconds = 2;
    for (const Case& shape :
         {Case{12800, 1, 50, true}, Case{90000, 1, 50, true}, Case{1001, 1, 40, true},
          Case{12800, 512, 25, false}, Case{30000, 1001, 30, false}, Case{240, 1, 240, false},
          Case{1000, 1, 500, false}}) {
        SCOPED_TRACE(testing::Message()
                     << shape.frames << " of " << shape.frameDuration << "/" << shape.timeScale);
        TestTrack video = TinyTrack(shape.frames);
        video.timeScale = shape.timeScale;
        for (TestSample& sample : video.samples)
            sample.duration = shape.frameDuration;
        TestMovie source{.tracks = {video, SoundTrack({.channels = 1, .sampleRate = kRate},
                                                      Noise(2 * kRate * kSeconds, 7))}};
        WriteMovie(mPath, source);
        const std::vector<float> expected = DecodeSound(mPath);
        ASSERT_EQ(expected.size(), size_t(kRate * kSeconds));
        const Movie movie(mPlugin, mPath);
        ASSERT_EQ(movie.GetFrameCount(), int32_t(shape.frames));
        const int64_t underPictures =
            int64_t{shape.frames} * shape.frameDuration * kRate / shape.timeScale;
        const int64_t length = movie.GetInfo().audioDuration;
        EXPECT_EQ(length, shape.damaged ? int64_t(expected.size()) : underPictures);
        const auto last = AudioStream(movie).Read(length - 3, 3);
        EXPECT_THAT(last[0], ElementsAre(expected[size_t(length) - 3], expected[size_t(length) - 2],
                                         expected[size_t(length) - 1]));
    }
}

// Sound that outlasts the pictures ends where they do by their edit and their media header, on
// the uncompressed and the compressed road alike, also where the sample table makes the last
// picture a unit or two longer, as a time scale that cannot state the rate rounds it (3754 and
// 3753 for 23.976 at 90000). Reference: ffprobe's length of the pictures, and ffmpeg's decoding.
TEST_F(Sound, SoundOutlastingThePicturesEndsWhereEveryReaderEndsThem)
{
    const SoundBesidePictures cases[] = {
        {"libx264 -bf 2", "24000/1001", 48, 90000, 1000, "pcm_s16le", 48000},
        {"libx264", "24000/1001", 48, 90000, 1000, "aac -aac_pns 0", 48000},
        {"libx264 -bf 2", "60000/1001", 47, 24000, 1000, "aac -aac_pns 0", 48000},
        {"libx264 -bf 2", "60000/1001", 47, 24000, 1000, "pcm_s24le", 44100},
        {"libx264 -bf 2", "24000/1001", 48, 600, 600, "aac -aac_pns 0", 48000},
        {"libx264 -bf 2", "30000/1001", 61, 1000, 1000, "pcm_s16le", 48000},
        {"prores_ks", "30000/1001", 50, 90000, 600, "pcm_s16le", 48000},
        {"prores_ks", "60000/1001", 47, 24000, 1000, "pcm_s16le", 44100},
    };
    SetFlag(LobrinClient::kDisabledFlag, "false");
    for (const SoundBesidePictures& test : cases) {
        SCOPED_TRACE(testing::Message() << test.video << " " << test.rate << " at "
                                        << test.videoTimeScale << ", " << test.audio);
        MakeSoundBesidePictures(mPath, test);
        const std::vector<float> expected = DecodeSoundBesidePictures(mPath);
        const int64_t pictures = FindPicturesLengthInSamples(mPath);
        ASSERT_EQ(std::ssize(expected) / 2, pictures) << "the sound outlasts the pictures";
        ExpectSoundToEndWithThePictures(Movie(mPlugin, mPath), test.frames, pictures, expected);
    }
}

// A media header that states the pictures' length a frame or more short, as a writer may in the
// movie's time scale, or by half, or states none (0, all ones), cuts no sound beside pictures
// that are all shown: the sound ends where the pictures do by their edit and sample table.
// Reference: ffprobe's length of the pictures and ffmpeg's decoding of the sound, where the
// header states no length.
TEST_F(Sound, AMediaHeaderShortOfThePicturesByFramesCutsNoSound)
{
    const SoundBesidePictures cases[] = {
        {"libx264 -bf 2", "24000/1001", 48, 90000, 1000, "pcm_s16le"},
        {"libx264 -bf 2", "24000/1001", 48, 90000, 1000, "aac -aac_pns 0"},
        {"prores_ks", "30000/1001", 50, 30000, 600, "pcm_s24le"},
        {"libx264", "60000/1001", 47, 24000, 1000, "aac -aac_pns 0"},
    };
    SetFlag(LobrinClient::kDisabledFlag, "false");
    for (const SoundBesidePictures& test : cases) {
        const std::filesystem::path made = mFolder / "made.mov";
        MakeSoundBesidePictures(made, test);
        const std::string bytes = ReadFile(made);
        // The pictures' track comes first; its media header's length follows its time scale.
        const size_t header = bytes.find("mdhd");
        ASSERT_NE(header, std::string::npos);
        const auto word = [&](size_t at) {
            uint32_t value = 0;
            for (size_t index = 0; index < 4; ++index)
                value = value << 8 | uint8_t(bytes[at + index]);
            return value;
        };
        ASSERT_EQ(bytes[header + 4], 0) << "a header of 32-bit times";
        ASSERT_EQ(word(header + 16), test.videoTimeScale);
        const auto withLength = [&](uint32_t stated) {
            std::string changed = bytes;
            for (size_t index = 0; index < 4; ++index)
                changed[header + 20 + index] = char(stated >> (24 - 8 * index));
            return changed;
        };
        // Where the header states no length, ffmpeg ends the pictures by their edit and table.
        const std::filesystem::path unstated = mFolder / "unstated.mov";
        WriteFile(unstated, withLength(UINT32_MAX));
        const std::vector<float> expected = DecodeSoundBesidePictures(unstated);
        const int64_t pictures = FindPicturesLengthInSamples(unstated);
        ASSERT_EQ(std::ssize(expected) / 2, pictures) << "the sound outlasts the pictures";
        ASSERT_LE(pictures - FindPicturesLengthInSamples(made), 2) << "within a unit or so";
        const uint32_t length = word(header + 20);
        for (const uint32_t stated :
             {uint32_t(uint64_t{length} * test.movieTimeScale / test.videoTimeScale), length / 2,
              uint32_t{0}, UINT32_MAX}) {
            SCOPED_TRACE(testing::Message()
                         << test.video << " " << test.rate << " at " << test.videoTimeScale << ", "
                         << test.audio << ", media header " << stated);
            WriteFile(mPath, withLength(stated));
            ExpectSoundToEndWithThePictures(Movie(mPlugin, mPath), test.frames, pictures, expected);
        }
    }
}

// AAC that tells of no priming, by neither an edit nor a roll distance ('sgpd'), plays from the
// movie's start, and nothing moved the pictures beside it: a first picture held for a frame
// covers two frames, as ffmpeg's fps filter shows it, also where the later pictures then begin
// about as long after their frames as a packet of AAC lasts (1.02 frames of 47.952 at 48 kHz).
// With a roll distance, a writer moved the first picture by that packet, and it is one frame.
// Of several AAC tracks the first one's own atoms tell, and a roll of a later one tells nothing of
// it. Reference: ffmpeg's fps filter, its decoding of each sound track and ffprobe's length of the
// pictures.
TEST_F(Sound, AFirstPictureHeldBesideSoundThatTellsOfNoPrimingCoversTwoFrames)
{
    struct Case
    {
        const char* video;
        int64_t numerator, denominator;
        int64_t timeScale;
        int sampleRate;
        /// Whether a packet of AAC lasts a frame to within two units: a first picture moved by
        /// it lasts about two frames, as one held would.
        bool isPacketAFrame;
    };
    const Case cases[] = {
        {"prores_ks", 48000, 1001, 600, 48000, true},
        {"libx264 -bf 0", 48000, 1001, 600, 48000, true},
        {"prores_ks", 48000, 1001, 1000, 48000, true},
        {"libx264 -bf 0", 50, 1, 1000, 48000, true},
        {"prores_ks", 50, 1, 1000, 44100, false},
    };
    /// Whether each AAC track states a roll distance, in the file's order.
    const std::vector<std::vector<bool>> rolls = {{false}, {true}, {false, true}, {true, false}};
    SetFlag(LobrinClient::kDisabledFlag, "false");
    for (const Case& test : cases) {
        for (const std::vector<bool>& declaresRoll : rolls) {
            const std::string rate = fmt::format("{}/{}", test.numerator, test.denominator);
            SCOPED_TRACE(testing::Message() << test.video << " " << rate << " at " << test.timeScale
                                            << ", rolls " << testing::PrintToString(declaresRoll));
            const size_t tracks = declaresRoll.size();
            const std::filesystem::path made = mFolder / "made.mov";
            std::string inputs, maps = "-map 0:v";
            for (size_t track = 0; track < tracks; ++track) {
                inputs += SoundInput(int(track) + 1, test.sampleRate, 4);
                maps += fmt::format(" -map {}:a", track + 1);
            }
            // The first picture is held for a frame: the rest are made a frame later.
            MakeMovie(made, {.width = 66, .height = 38, .frames = 60, .rate = rate},
                      fmt::format("{} {} -c:a aac -aac_pns 0 -disposition:a default -c:v {} "
                                  "-vf setpts=N+gt(N\\,0) -fps_mode passthrough "
                                  "-video_track_timescale {} -use_editlist 0",
                                  inputs, maps, test.video, test.timeScale));
            TestMovie movie = LoadMovie(made);
            ASSERT_EQ(movie.tracks.size(), tracks + 1);
            TestTrack& video = movie.tracks[0];
            ASSERT_TRUE(video.edits.empty() && movie.tracks[1].edits.empty());
            // Where the muxer moved the first picture by the sound's priming, it is held alone:
            // it lasts until the second begins at its frame.
            video.samples[0].duration = uint32_t(
                (4 * test.denominator * test.timeScale + test.numerator) / (2 * test.numerator));
            // The loaded tables hold no roll distance; ffmpeg's encoder primes by a packet.
            for (size_t track = 0; track < tracks; ++track) {
                if (declaresRoll[track])
                    movie.tracks[track + 1].tableAtoms =
                        Atom("sgpd", U8(1) + Zeros(3) + "roll" + U32(2) + U32(1) + U16(0xFFFF));
            }
            WriteMovie(mPath, movie);
            const int shown =
                int(FrameChecksums(mPath, fmt::format("-vf fps={} -fps_mode cfr", rate)).size());
            ASSERT_EQ(std::stoi(ProbeStreams(mPath, "nb_frames").at(0)), 60);
            ASSERT_EQ(shown, 61) << "ffmpeg shows the first picture for two frames";

            const Movie opened(mPlugin, mPath);
            EXPECT_EQ(opened.GetFrameCount(), declaresRoll[0] && test.isPacketAFrame ? 60 : 61);
            // Each sound plays from the movie's start, as ffmpeg decodes it, as long as the
            // pictures last.
            for (size_t track = 0; track < tracks; ++track) {
                SCOPED_TRACE(testing::Message() << "sound track " << track);
                const Movie sound(mPlugin, mPath, int32_t(track));
                const std::vector<float> expected = DecodeSoundBesidePictures(mPath, int(track));
                const int64_t length = sound.GetInfo().audioDuration;
                EXPECT_EQ(length, FindPicturesLengthInSamples(mPath, int(track)));
                const AudioBlock first = AudioStream(sound).Read(0, 2048);
                const size_t channels = track + 1;
                ASSERT_EQ(first.size(), channels);
                size_t at = 0;
                while (at < 2048 &&
                       first[channels - 1][at] == expected[channels * at + channels - 1])
                    ++at;
                EXPECT_EQ(at, 2048u) << "the first sample that differs";
            }
        }
    }
}

// Beside pictures, which count from the first one shown, the sound counts from where that picture
// is shown, whichever road serves either, so that each frame goes with the sound that the movie
// places beside it: tracks that all start after one empty edit begin together, a sound that starts
// later than the pictures keeps the silence between, the sound before pictures that an empty edit
// starts late is not heard, and sound alone keeps the silence of its empty edit. Reference:
// ffmpeg's decoding at the movie's times, from the time of the first picture by ffprobe; the roads
// as the plug-in reports them.
TEST_F(Sound, BesidePicturesTheSoundStartsWithTheFirstPicture)
{
    struct Case
    {
        const char* name;
        const char* video; ///< nothing for sound alone
        const char* audio;
        /// Whether the movie client serves the sound: "TRUE" or "FALSE".
        const char* audioRoad;
        int rate;
        /// Before the inputs: the sound's own offset; after them: the movie's and time scales.
        std::string soundOffset, options;
        /// Whether the native road serves the pictures: ProRes that no empty edit starts late.
        bool isNativeVideo = false;
        /// Of the sound as made, which outlasts the 80 pictures (2.67 s) unless it starts late.
        double soundSeconds = 3;
    };
    const Case cases[] = {
        {"AacAfterOneEmptyEdit", "libx264 -bf 2", "aac -aac_pns 0", "FALSE", 48000, "",
         "-output_ts_offset 2"},
        {"PcmAfterOneEmptyEdit", "libx264 -bf 2", "pcm_s16le", "FALSE", 44100, "",
         "-output_ts_offset 2 -movie_timescale 600 -video_track_timescale 90000"},
        {"AacLaterThanThePictures", "libx264", "aac -aac_pns 0", "FALSE", 44100, "-itsoffset 0.3",
         "-output_ts_offset 1.5 -movie_timescale 88200"},
        {"PcmEarlierThanThePictures", "libx264 -bf 2", "pcm_s24le", "FALSE", 48000,
         "-itsoffset -0.3", "-output_ts_offset 1.7 -movie_timescale 1001"},
        {"NativePicturesAndPcm", "prores_ks", "pcm_s16le", "FALSE", 48000, "-itsoffset 0.3",
         "-movie_timescale 600", true},
        // Pictures that an empty edit starts late, beside sound from the movie's time 0.
        {"PcmBeforeProResPictures", "prores_ks", "pcm_s24le", "FALSE", 48000, "-itsoffset -0.52",
         "-output_ts_offset 0.52 -video_track_timescale 30000"},
        {"Pcm44100BeforeThePicturesAt600", "libx264 -bf 2", "pcm_s16le", "FALSE", 44100,
         "-itsoffset -0.305", "-output_ts_offset 0.305 -movie_timescale 600"},
        {"AacBeforeThePictures", "libx264 -bf 2", "aac -aac_pns 0", "FALSE", 48000,
         "-itsoffset -0.52", "-output_ts_offset 0.52 -video_track_timescale 90000"},
        // With the noise that the decoder substitutes for some bands, as ffmpeg encodes by
        // default: it counts on from the stream's start, 24 packets before the first picture.
        {"AacWithItsNoiseBeforeThePictures", "libx264 -bf 2", "aac", "FALSE", 48000,
         "-itsoffset -0.52", "-output_ts_offset 0.52 -video_track_timescale 90000"},
        {"AlacBeforeThePictures", "libx264 -bf 2", "alac", "FALSE", 44100, "-itsoffset -0.4",
         "-output_ts_offset 0.4 -movie_timescale 1000"},
        {"AlacAfterOneEmptyEdit", "libx264 -bf 2", "alac", "FALSE", 48000, "",
         "-output_ts_offset 2"},
        {"AacAlone", nullptr, "aac -aac_pns 0", "FALSE", 48000, "", "-output_ts_offset 0.5"},
        // No edit: pictures that B frames reorder are shown from their first composition time,
        // and the sound before it is not heard, whichever road reads the sound.
        {"PcmBesideReorderedPicturesWithoutAnEdit", "libx264 -bf 3", "pcm_s16le", "FALSE", 48000,
         "", "-use_editlist 0"},
        {"Pcm44100WithoutAnEditAt90000", "libx264 -bf 2", "pcm_s24le", "FALSE", 44100, "",
         "-use_editlist 0 -video_track_timescale 90000"},
        {"AlacWithoutAnEditAt600", "libx264 -bf 3", "alac", "FALSE", 48000, "",
         "-use_editlist 0 -video_track_timescale 600"},
        // Empty edits whose lengths fall between two samples, at the nearer of which ffmpeg
        // begins the sound.
        {"Pcm44100LaterAt600", "libx264", "pcm_s16le", "FALSE", 44100, "-itsoffset 0.305",
         "-movie_timescale 600"},
        {"NativePicturesAndPcm44100At600", "prores_ks", "pcm_s16le", "FALSE", 44100,
         "-itsoffset 0.305", "-movie_timescale 600", true},
        {"Aac48000LaterAt90000", "libx264 -bf 2", "aac -aac_pns 0", "FALSE", 48000,
         "-itsoffset 0.30008", "-movie_timescale 90000 -video_track_timescale 90000"},
        {"Aac22050LaterAt1000", "libx264", "aac -aac_pns 0", "FALSE", 22050, "-itsoffset 0.32164",
         "-movie_timescale 1000"},
        {"Pcm8000LaterAt90000", "libx264 -bf 2", "pcm_s16le", "FALSE", 8000, "-itsoffset 0.30007",
         "-movie_timescale 90000"},
        {"Pcm22050AloneAt600", nullptr, "pcm_s24le", "FALSE", 22050, "",
         "-output_ts_offset 0.715 -movie_timescale 600"},
        {"Aac44100AloneAt1000", nullptr, "aac -aac_pns 0", "FALSE", 44100, "",
         "-output_ts_offset 0.5113 -movie_timescale 1000"},
        // Sound that outlasts pictures that an empty edit starts late, or that both start late.
        {"PcmOutlastingLatePictures", "libx264 -bf 2", "pcm_s16le", "FALSE", 48000,
         "-itsoffset -0.5", "-output_ts_offset 0.5", false, 4.5},
        {"AacOutlastingLateProResPictures", "prores_ks", "aac -aac_pns 0", "FALSE", 44100,
         "-itsoffset -0.5", "-output_ts_offset 0.5 -video_track_timescale 30000", false, 4.5},
        {"PcmOutlastingPicturesBothLate", "libx264", "pcm_s24le", "FALSE", 44100,
         "-itsoffset -0.25", "-output_ts_offset 0.75 -movie_timescale 600", false, 4.5},
        {"AlacOutlastingLatePicturesAt90000", "libx264 -bf 2", "alac", "FALSE", 32000,
         "-itsoffset -0.4", "-output_ts_offset 0.4 -video_track_timescale 90000", false, 4.5},
        // Sound that outlasts pictures that start with the movie, or that starts late itself:
        // at a time scale other than the rate's, whose header the movie's units round up.
        {"PcmOutlastingNativePicturesAt90000", "prores_ks", "pcm_s16le", "FALSE", 44100, "",
         "-video_track_timescale 90000", true, 4.5},
        {"PcmOutlastingNativePicturesAt600", "prores_ks", "pcm_s24le", "FALSE", 48000, "",
         "-video_track_timescale 600", true, 4.5},
        {"PcmLaterOutlastingThePictures", "libx264 -bf 2", "pcm_s24le", "FALSE", 48000,
         "-itsoffset 0.3", "-movie_timescale 600", false, 4.5},
        {"AacLaterOutlastingNativePictures", "prores_ks", "aac -aac_pns 0", "FALSE", 44100,
         "-itsoffset 0.3", "", true, 4.5},
        // In fragments, which the movie client serves, beside pictures late or not.
        {"AacInFragmentsOutlastingThePictures", "libx264 -bf 2", "aac -aac_pns 0", "TRUE", 44100,
         "", "-movflags +frag_keyframe+empty_moov", false, 4.5},
        {"AacInFragmentsOutlastingLatePictures", "libx264", "aac -aac_pns 0", "TRUE", 48000,
         "-itsoffset -0.5", "-output_ts_offset 0.5 -movflags +frag_keyframe+empty_moov", false,
         4.5},
        // Sound alone is never cut.
        {"PcmAloneLongerThanItsEdit", nullptr, "pcm_s16le", "FALSE", 48000, "",
         "-output_ts_offset 0.5", false, 4.5},
    };
    SetFlag(LobrinClient::kDisabledFlag, "false");
    UsageLines usage;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string sound = test.soundOffset + " " +
                                  SoundInput(2, test.rate, test.soundSeconds) + " -c:a " +
                                  test.audio + " " + test.options;
        if (test.video)
            MakeMovie(mPath, {.width = 66, .height = 38, .frames = 80, .rate = "30000/1001"},
                      sound + " -c:v " + test.video);
        else
            MakeSoundMovie(mPath, 2, test.rate, test.soundSeconds,
                           "-c:a " + std::string(test.audio) + " " + test.options);
        const std::vector<float> expected = DecodeSoundBesidePictures(mPath);

        usage.Clear();
        const Movie movie(mPlugin, mPath);
        EXPECT_THAT(usage.Get(),
                    testing::HasSubstr(fmt::format(R"(mediatype="AUDIO" qt_server_was_used="{}")",
                                                   test.audioRoad)));
        ASSERT_EQ(movie.GetInfo().hasVideo, test.video != nullptr);
        EXPECT_EQ(usage.Get().find(R"(mediatype="VIDEO" qt_server_was_used="FALSE")") !=
                      std::string::npos,
                  test.isNativeVideo);
        // Sound that outlasts the pictures is cut to them, whichever road serves either; else
        // ffmpeg plays the last AAC packet on past the edit's end.
        const int64_t length = movie.GetInfo().audioDuration;
        const int64_t pictures = FindPicturesLengthInSamples(mPath);
        if (test.video && test.soundSeconds > 3) {
            EXPECT_EQ(std::ssize(expected) / 2, pictures) << "ffmpeg's sound outlasts no pictures";
        }
        if (pictures == std::ssize(expected) / 2) {
            EXPECT_EQ(length, pictures);
        } else {
            EXPECT_LE(length, std::ssize(expected) / 2);
            EXPECT_GE(length, std::ssize(expected) / 2 - 1024);
        }
        const AudioBlock block = AudioStream(movie).Read(0, uint32_t(length));
        const auto differs = [&](size_t at) {
            return at < expected.size() / 2 &&
                   (block[0][at] != expected[2 * at] || block[1][at] != expected[2 * at + 1]);
        };
        size_t at = 0;
        while (at < size_t(length) && !differs(at))
            ++at;
        EXPECT_EQ(at, size_t(length)) << "the first sample that differs";
    }
}

} // namespace
} // namespace Testing
