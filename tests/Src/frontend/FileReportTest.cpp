// The details report and the data-rate records of whole movies, against texts worked out by hand
// from what the movie was written with, and against ffprobe's packets.
#include "tests/Src/native/NativeTest.h"

namespace Testing {
namespace {

using FileReport = NativeTest;
using namespace DisplayFlags;

// With these flags, durations and start times appear as hours, minutes, seconds and frames of two
// digits each, as in 01:00:00:00.
constexpr uint32_t kFlags = 25 | kTimecode | kShowHours | kShowTensOfHours;

/// The lines of a block, each after a line break, as the report appends them.
std::string Block(std::initializer_list<std::string_view> lines)
{
    // Each line brings its break in front and none follows the last, so blocks can be joined
    // directly; a break after a block has to be added.
    std::string text;
    for (const std::string_view line : lines)
        text += "\r\n" + std::string(line);
    return text;
}

const std::string kBreak = "\r\n";

// Makes one sample for each duration, counted in units of the track's time scale, and replaces the
// description with one that carries a compressor name for the report to print.
TestTrack NamedTinyTrack(std::vector<uint32_t> durations)
{
    TestTrack track = TinyTrack(unsigned(durations.size()));
    track.descriptions = {VideoDescription("2vuy", 8, 4, 24, {}, "Tiny YUV")};
    for (size_t at = 0; at < durations.size(); ++at)
        track.samples[at].duration = durations[at];
    return track;
}

// Builds the report's whole item for one sound track. The 16 bits and 48000 Hz are fixed here, so
// it fits only such tracks. The number counts sound tracks from 1, not places in the movie.
std::string AudioItem(int track, std::string_view channels, std::string_view compressor)
{
    return Block({"Audio track " + std::to_string(track) + " contains 1 type(s) of audio data:",
                  ""}) +
           Block({"Audio data block #1:", "Format = 16 bit - " + std::string(channels),
                  "Rate = 48000 Hz", "Compressor = " + std::string(compressor), ""}) +
           kBreak;
}

// Compares the whole text, so the order of the sections and each break between them count. The
// start frame 90000 is 25 × 3600, which the report prints as 01:00:00:00.
TEST_F(FileReport, DescribesEveryKindOfTrack)
{
    // This is 100 frames of two 16-bit samples, 4 bytes a frame; the six-channel track takes 12
    // bytes a frame. Its labels run from 6 down to 1, so the names must come out in the stored
    // order, from Rs to L.
    const std::string stereo(4 * 100, '\1');
    TestMovie source{
        .tracks = {
            NamedTinyTrack({1, 1, 1, 1, 1}),
            SoundTrack({.code = "sowt"}, stereo),
            SoundTrack(
                {.code = "sowt", .channels = 6, .extensions = ChannelLabels({6, 5, 4, 3, 2, 1})},
                std::string(12 * 100, '\2')),
            CaptionTrack({Atom("cdat", "\x80\x80")}),
            TimecodeTrack({.startFrame = 90000, .reelName = "A001"}),
        }};
    const Movie movie = Open(source);
    // The libraries' name for the compressor, as ffprobe gives it.
    const std::string pcm = ProbeStreams(mPath, "codec_long_name").at(1);
    // Pins the libraries' name itself, so that a changed name fails here and not as a difference
    // somewhere in the long text below.
    ASSERT_EQ(pcm, "PCM signed 16-bit little-endian");

    const std::string expected =
        Block({"QuickTime Details:",
               "Movie contains 1 video track(s), 2 audio track(s), 1 closed "
               "caption track(s), and 1 timecode track(s).",
               ""}) +
        kBreak + Block({"Video:", ""}) + Block({"There are 5 frames with a duration of 1/25th."}) +
        kBreak +
        Block({"Video track 1:", "Duration is 00:00:00:05", "Average frame rate is 25.00 fps", "",
               "Video track 1 contains 1 type(s) of video data:", ""}) +
        Block({"Video data block #1:", "Frame Size = 8 x 4", "Compressor = Tiny YUV",
               "Quality = Normal (3.00)"}) +
        kBreak + kBreak + Block({"Audio:", ""}) + AudioItem(1, "Stereo", pcm) +
        AudioItem(2, "6 channels (Rs, Ls, LFE, C, R, L)", pcm) + kBreak +
        Block({"Closed Captions:", ""}) +
        Block({"Closed Caption track 1 contains 1 type(s) of data:", ""}) +
        Block({"Closed Caption data block #1:", "Format = CEA-608", ""}) + kBreak +
        Block({"Timecode:", ""}) + Block({"Timecode track 1 contains 1 type(s) of data:", ""}) +
        Block({"Timecode data block #1:", "Start Time = 01:00:00:00", "Reel name = A001", ""}) +
        kBreak;
    EXPECT_EQ(movie.GetReport(kFlags), expected);
}

TEST_F(FileReport, FlagsDroppedFramesAndCountsAnAudioOnlyMovie)
{
    // A frame that lasts twice as long among fewer than a thousand is one that was dropped.
    const std::string report =
        Open({.tracks = {NamedTinyTrack({1, 1, 2, 1, 1})}}).GetReport(kFlags);
    // Durations of 1, 1, 2, 1 and 1 make two groups, four frames of 1/25 and one of 2/25, and 6
    // units in all, hence 00:00:00:06. The wording changes between singular and plural with the
    // count and the numerator.
    EXPECT_THAT(report, testing::HasSubstr(Block({"Video:", ""}) +
                                           Block({"This movie appears to have DROPPED FRAMES.",
                                                  "There are 4 frames with a duration of 1/25th.",
                                                  "There is 1 frame with a duration of 2/25ths."}) +
                                           kBreak +
                                           Block({"Video track 1:", "Duration is 00:00:00:06",
                                                  "Average frame rate is 20.83 fps"})));

    const std::string audioOnly =
        Open({.tracks = {SoundTrack({.code = "sowt", .channels = 1}, std::string(200, '\3'))}})
            .GetReport(kFlags);
    // Only the text before the first track's item is compared. The search heeds case, so it passes
    // over the lower-case "audio track(s)" in the summary.
    EXPECT_EQ(audioOnly.substr(0, audioOnly.find("Audio track")),
              Block({"QuickTime Details:",
                     "Movie contains 0 video track(s), 1 audio track(s), 0 "
                     "closed caption track(s), and 0 timecode track(s).",
                     ""}) +
                  kBreak + Block({"Audio:", ""}) + "\r\n");
}

TEST_F(FileReport, ATrackWithoutTimeScaleCountsNoDurations)
{
    TestTrack track = NamedTinyTrack({1, 1, 1});
    // A scale of zero gives no fraction of a second to name for a sample. The report then goes
    // from the Video heading to the track, with a second bare break in place of the list of
    // durations.
    track.timeScale = 0;
    // Its sound keeps the movie open while such video cannot be served.
    const TestTrack sound = SoundTrack({.code = "sowt", .channels = 1}, std::string(200, '\3'));
    const std::string report = Open({.tracks = {track, sound}}).GetReport(kFlags);
    EXPECT_THAT(report, testing::HasSubstr(Block({"Video:", ""}) + kBreak + kBreak +
                                           Block({"Video track 1:"})));
}

TEST_F(FileReport, GivesTheAverageRateToTheNearestHundredth)
{
    // Frames a second: 25 × 5 / 6 and 30000 / 1001, which are 20.83 and 29.97 to the hundredth;
    // exactly 30 stays 30.00.
    struct Case
    {
        uint32_t timeScale;
        std::vector<uint32_t> durations;
        const char* rate;
    };
    // In the last case six frames of 24 units last 144 units at 600 a second, and 6 × 600 / 144 is
    // 25.00.
    const Case cases[] = {{25, {1, 1, 2, 1, 1}, "20.83"},
                          {30000, std::vector<uint32_t>(10, 1001), "29.97"},
                          {30, std::vector<uint32_t>(4, 1), "30.00"},
                          // At the movie's own scale the movie's duration bounds the track's.
                          {600, std::vector<uint32_t>(6, 24), "25.00"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.rate);
        TestTrack track = NamedTinyTrack(test.durations);
        track.timeScale = test.timeScale;
        // The breaks on both sides make this match a whole line, so a rate with further digits
        // would fail.
        EXPECT_THAT(
            Open({.tracks = {track}}).GetReport(kFlags),
            testing::HasSubstr("\r\nAverage frame rate is " + std::string(test.rate) + " fps\r\n"));
    }
}

TEST_F(FileReport, QualitiesAreNamedByTheirRangeAndATemporalOneGetsALineOfItsOwn)
{
    // The number is ((q × 400) / 1023 + 100) / 100 in whole numbers: 1 to 5, with two decimals.
    struct Case
    {
        uint32_t temporal;
        uint32_t spatial;
        const char* lines;
    };
    // The name follows the stored quality, not the printed number. For 700, 700 × 400 / 1023 is
    // 273, and 373 / 100 is 3, so it prints 3.00 just as 512 does, yet one is High and the other
    // Normal. A temporal quality of 0 or 100 gets no line here, while 200 does.
    const Case cases[] = {
        {0, 512, "Quality = Normal (3.00)\r\n"},
        {100, 1023, "Quality = Most (5.00)\r\n"},
        {700, 700, "Quality = High (3.00)\r\nTemporal = High (3.00)\r\n"},
        {200, 100, "Quality = Least (1.00)\r\nTemporal = Low (1.00)\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.lines);
        // The bytes replaced below start at 24: 16 of sample description header, 2 of version, 2
        // of revision and 4 of vendor. The temporal quality comes first, then the spatial, 4 bytes
        // each.
        TestTrack track = NamedTinyTrack({1, 1});
        // The qualities follow the description's header, version and vendor.
        track.descriptions[0].replace(24, 8, U32(test.temporal) + U32(test.spatial));
        EXPECT_THAT(Open({.tracks = {track}}).GetReport(kFlags),
                    testing::EndsWith("\r\nCompressor = Tiny YUV\r\n" + std::string(test.lines)));
    }
}

TEST_F(FileReport, NamesLongReelsAndPathsWhole)
{
    // Each text alone is longer than a block's first 1024 bytes.
    const std::string reel = "Reel " + std::string(1500, 'r');
    // Five names of 240 letters give a path of more than 1200 characters; one name of that length
    // would exceed the 255 bytes that common file systems allow.
    std::filesystem::path folder = mFolder.Path();
    for (const char letter : {'a', 'b', 'c', 'd', 'e'})
        folder /= std::string(240, letter);
    std::filesystem::create_directories(folder);
    const std::filesystem::path media = folder / "media.mov";
    TestMovie source{.tracks = {NamedTinyTrack({1, 1, 1})}};
    // The media file has to be written before the reference is set, so that it holds the samples
    // itself and the second movie can point at it.
    WriteMovie(media, source);
    source.tracks[0].reference = UrlReference("file://" + media.native());
    source.tracks.push_back(TimecodeTrack({.startFrame = 25, .reelName = reel}));

    const std::string report = Open(source).GetReport(kFlags);
    EXPECT_THAT(report, testing::HasSubstr(Block({"External path = " + media.string(), ""})));
    EXPECT_THAT(report,
                testing::EndsWith(Block({"Timecode data block #1:", "Start Time = 00:00:01:00",
                                         "Reel name = " + reel, ""}) +
                                  kBreak));
}

// The explicit length of 4 keeps both NULs in the caption format, where a plain literal would end
// after "c6". A NUL copied into the report would cut it short for a reader of C strings and hide
// the timecode section.
TEST_F(FileReport, ATextFromTheFileEndsAtItsFirstNul)
{
    // A damaged caption format; the timecode after it is still reported, and whole. With video
    // and without sound, the timecode section opens with a line break of its own.
    TestMovie source{.tracks = {NamedTinyTrack({1, 1}),
                                CaptionTrack({Atom("cdat", "\x80\x80")}, 30000, 1001,
                                             std::string_view("c6\0\0", 4)),
                                TimecodeTrack({.startFrame = 50, .reelName = "B002"})}};
    const std::string report = Open(source).GetReport(kFlags);
    EXPECT_EQ(report.find('\0'), std::string::npos);
    EXPECT_THAT(
        report,
        testing::EndsWith(
            Block({"Closed Caption data block #1:", "Format = c6", ""}) + kBreak + kBreak +
            Block({"Timecode:", ""}) + Block({"Timecode track 1 contains 1 type(s) of data:", ""}) +
            Block({"Timecode data block #1:", "Start Time = 00:00:02:00", "Reel name = B002", ""}) +
            kBreak));
}

TEST_F(FileReport, ComesWholeIntoABufferOfItsSizeAndOnlyThere)
{
    const Movie movie = Open({.tracks = {NamedTinyTrack({1, 1, 1})}});
    AnalysisRecord record{.displayFlags = kFlags};
    // Without a buffer the call only gives the size needed, which counts the closing NUL.
    ASSERT_EQ(int32_t(movie.Send(Selector::GetAnalysisText, record)), 0);
    const int32_t size = record.bufferSize;
    const std::string text = movie.GetReport(kFlags);
    EXPECT_EQ(size_t(size), text.size() + 1);

    std::string buffer(size_t(size) + 8, 'x');
    record.buffer = buffer.data();
    // One byte too few leaves the buffer untouched, and bufferSize is set to the size needed.
    record.bufferSize = size - 1;
    ASSERT_EQ(int32_t(movie.Send(Selector::GetAnalysisText, record)), 0);
    EXPECT_EQ(record.bufferSize, size);
    EXPECT_EQ(buffer, std::string(buffer.size(), 'x'));

    // The size is the text plus 1, so size + 4 offers the text plus 5 bytes. Those 5 are filled
    // with zeros, and the last 4 of the buffer's size + 8 bytes, which were not offered, keep
    // their x.
    record.bufferSize = size + 4;
    ASSERT_EQ(int32_t(movie.Send(Selector::GetAnalysisText, record)), 0);
    EXPECT_EQ(buffer, text + std::string(5, '\0') + "xxxx");
}

TEST_F(FileReport, AReferencingMovieNamesItsMediaAndGivesNoDataRates)
{
    const std::filesystem::path media = mFolder / "media.mov";
    TestMovie source{.tracks = {NamedTinyTrack({1, 1, 1})}};
    WriteMovie(media, source);
    source.tracks[0].reference = UrlReference("file://" + media.native());
    const Movie movie = Open(source);
    const std::string report = movie.GetReport(kFlags);
    EXPECT_THAT(report, testing::HasSubstr("0 timecode track(s).\r\n\r\nThis is a referencing "
                                           "movie.\r\n\r\nVideo:"));
    EXPECT_THAT(report, testing::EndsWith("Quality = Normal (3.00)\r\n\r\nExternal path = " +
                                          media.string() + "\r\n"));

    // The 77 is a marker: a referencing movie answers 1 and leaves the size as it came.
    DataRateRecord record{.size = 77};
    EXPECT_EQ(int32_t(movie.Send(Selector::GetDataRateAnalysis, record)), 1);
    EXPECT_EQ(record.size, 77u);
}

TEST_F(FileReport, SamplesThatLastNothingGiveNoDataRates)
{
    // Its sound keeps the movie open whatever its video's durations.
    const TestTrack sound = SoundTrack({.code = "sowt", .channels = 1}, std::string(200, '\3'));
    const Movie movie = Open({.tracks = {NamedTinyTrack({0, 0, 0}), sound}});
    // The answer is 1 again, but here the size is set to 0 and the marker is gone, unlike for a
    // referencing movie.
    DataRateRecord record{.size = 77};
    EXPECT_EQ(int32_t(movie.Send(Selector::GetDataRateAnalysis, record)), 1);
    EXPECT_EQ(record.size, 0u);
}

TEST_F(FileReport, DataRatesAreThePacketsOfTheVideo)
{
    // Its sound keeps the movie open while the video has no reader in process.
    MakeMovie(mPath, {.frames = 30},
              SoundInput(1, 48000, 1.2) + " -c:a pcm_s16le -c:v libx264 -g 12 -bf 2");
    const std::vector<Packet> packets = ProbePackets(mPath, "v:0", true);
    // With a key frame at least every 12 pictures, 30 frames should still hold packets that are
    // not key. Without one, a sync flag set on every record would go unnoticed.
    ASSERT_TRUE(std::ranges::any_of(packets, [](const Packet& packet) { return !packet.isKey; }));
    const Movie movie(mPlugin, mPath);

    DataRateRecord record{};
    ASSERT_EQ(int32_t(movie.Send(Selector::GetDataRateAnalysis, record)), 0);
    // Each record takes 8 bytes; this first call, without a buffer, only gives the total.
    EXPECT_EQ(record.size, packets.size() * 8);

    const std::vector<DataRateSample> samples = movie.GetDataRates();
    ASSERT_EQ(samples.size(), packets.size());
    for (size_t at = 0; at < samples.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(samples[at].size, packets[at].size);
        // The sync flag shares one 32-bit word with the duration and is set for key packets only,
        // so whoever reads the duration has to mask it off.
        EXPECT_EQ(samples[at].duration,
                  uint32_t(packets[at].duration) | (packets[at].isKey ? kDataRateSyncFlag : 0));
    }
}

} // namespace
} // namespace Testing
