// Timecode, metadata items, captions and the facts inside DV frames match what was written.
#include "Src/native/dv/DVFrameInformation.h"
#include "host/driver/RecordText.h"
#include "tests/Src/native/NativeTest.h"
#include "tests/support/Tools.h"

#include <fmt/format.h>

namespace Testing {
namespace {

using Solvane::RecordText;
using Metadata = NativeTest;

TEST_F(Metadata, TheTimecodeAndReelOfFfmpegAreReadBack)
{
    // One semicolon before the frames marks drop-frame, and it is read back with semicolons
    // throughout. The drop-frame values are the first numbers that exist in their minutes: 02 at
    // 30 frames, 04 at 60.
    const std::tuple<const char*, std::string, const char*> cases[] = {
        {"25", "10:20:30:24", "10:20:30:24"},         {"24000/1001", "23:59:59:23", "23:59:59:23"},
        {"30000/1001", "01:09:00:02", "01:09:00:02"}, {"30000/1001", "01:09:00;02", "01;09;00;02"},
        {"60000/1001", "00:11:00;04", "00;11;00;04"},
    };
    for (const auto& [rate, written, expected] : cases) {
        MakeMovie(mPath, {.rate = rate},
                  "-c:v png -metadata:s:v reel_name=A001R2 -timecode " + written);
        const TimeInfoRecord time = Movie(mPlugin, mPath).GetTimeInfo();
        EXPECT_EQ(RecordText(time.sourceTimecode), expected);
        EXPECT_EQ(RecordText(time.reelName), "A001R2");
    }
}

/// SMPTE 12M drop-frame timecode of a frame count at `perSecond` (30 or 60) nominal frames: the
/// first `perSecond / 15` numbers of every minute but each tenth are left out.
std::string SmpteDropFrame(int64_t frame, int64_t perSecond)
{
    // Two numbers at 30 frames, four at 60.
    const int64_t dropped = perSecond / 15;
    const int64_t perMinute = 60 * perSecond - dropped;
    const int64_t perTenMinutes = 600 * perSecond - 9 * dropped;
    const int64_t tens = frame / perTenMinutes;
    const int64_t rest = frame % perTenMinutes;
    // The first minute of every ten keeps its numbers and is longer by `dropped`, hence the
    // subtraction before dividing. Frame 1800 at 30 gives (1800 - 2) / 1798 = 1, so number 1802,
    // which is 00;01;00;02; frame 17981 gives 9 and reads 00;09;59;29.
    const int64_t number = frame + 9 * dropped * tens +
                           (rest > dropped ? dropped * ((rest - dropped) / perMinute) : 0);
    return fmt::format("{:02};{:02};{:02};{:02}", number / (3600 * perSecond) % 24,
                       number / (60 * perSecond) % 60, number / perSecond % 60, number % perSecond);
}

TEST_F(Metadata, ADropFrameTimecodeKeepsItsDropsAtATimeScaleThatRoundsItsRate)
{
    // The formula's published values.
    EXPECT_EQ(SmpteDropFrame(1'800, 30), "00;01;00;02");
    // 17982 frames are one full group of ten minutes: 9 * 2 numbers are added, which makes 18000.
    EXPECT_EQ(SmpteDropFrame(17'982, 30), "00;10;00;00");
    EXPECT_EQ(SmpteDropFrame(107'892, 30), "01;00;00;00");
    // 29.97 and 59.94 as writers round them to time scales that cannot state them.
    const std::tuple<uint32_t, uint32_t, int64_t> rounded[] = {
        {600, 20, 30}, {1000, 33, 30}, {600, 10, 60}, {1000, 17, 60}, {90000, 1502, 60}};
    // The quotients are near 30 or 60 but not 29.97 or 59.94: 1000/33 is 30.3 and 1000/17 is 58.8.
    // The drops have to follow the nominal count all the same.
    for (const auto& [timeScale, frameDuration, perSecond] : rounded) {
        // Across the first frame of a minute, of a tenth minute, of an hour and of a day.
        const int64_t minute = 60 * perSecond - perSecond / 15;
        const int64_t tenMinutes = 600 * perSecond - 9 * (perSecond / 15);
        // At 30 frames `minute` is 1798, so the second and third values are 1799 and 1800, the
        // last number of the first minute and the first of the next. The last value ends the day,
        // as 144 times ten minutes are 24 hours.
        for (const int64_t frame :
             {int64_t{0}, minute + perSecond / 15 - 1, minute + perSecond / 15, tenMinutes - 1,
              tenMinutes, 6 * tenMinutes - perSecond, 6 * tenMinutes, 144 * tenMinutes - 1}) {
            SCOPED_TRACE(fmt::format("frame {} at {}/{}", frame, timeScale, frameDuration));
            const TimeInfoRecord time =
                Open({.tracks = {TinyTrack(), TimecodeTrack({.startFrame = int32_t(frame),
                                                             .timeScale = timeScale,
                                                             .frameDuration = frameDuration,
                                                             .dropFrame = true})}})
                    .GetTimeInfo();
            EXPECT_EQ(RecordText(time.trackTimecode), SmpteDropFrame(frame, perSecond));
            // The rounded scale and duration are handed on as written, not corrected to the true
            // rate.
            EXPECT_EQ(std::pair(+time.trackTimeScale, +time.trackFrameDuration),
                      std::pair(int32_t(timeScale), int32_t(frameDuration)));
        }
    }
}

TEST_F(Metadata, TheMoviesItemsGoBeforeItsTimecodeTrack)
{
    // Kept apart from the letters, because a hexadecimal escape takes in all hex digits that
    // follow: in "\xA9COM" the C would become part of it.
    const std::string mark = "\xA9";
    // 41 bytes, the last two of which are one UTF-8 character. It is read back as the 39 letters,
    // so the cut does not leave half a character.
    const std::string longReel = std::string(39, 'r') + "\xC3\xA9";
    TestMovie source{
        .tracks = {TinyTrack(), TimecodeTrack({.startFrame = 90000, .reelName = longReel})},
        .userData = TextAtom(mark + "TIM", "02:00:00:00") + TextAtom(mark + "TSC", "30000") +
                    TextAtom(mark + "TSZ", "1001") + TextAtom(mark + "COM", "good") +
                    TextAtom(mark + "REL", "B7")};
    // The track starts at 90000, which is one hour at 25 frames, and the edit begins three frames
    // in, hence 01:00:00:03 below.
    source.tracks[1].edits = {{48, 3}};
    const TimeInfoRecord time = Open(source).GetTimeInfo();
    EXPECT_EQ(RecordText(time.sourceTimecode), "02:00:00:00");
    EXPECT_EQ(std::pair(+time.sourceTimeScale, +time.sourceFrameDuration), std::pair(30000, 1001));
    EXPECT_EQ(RecordText(time.trackTimecode), "01:00:00:03");
    EXPECT_EQ(std::pair(+time.trackTimeScale, +time.trackFrameDuration), std::pair(25, 1));
    // Both the movie and the track name a reel: the movie's goes into the general field, the
    // track's keeps its own.
    EXPECT_EQ(RecordText(time.reelName), "B7");
    EXPECT_EQ(RecordText(time.trackReelName), std::string(39, 'r'));
    EXPECT_EQ(RecordText(time.comment), "good");

    // Without a track the items are still given; with a senseless one nothing is.
    const std::pair<std::vector<TestTrack>, const char*> cases[] = {
        {{TinyTrack()}, "good"},
        {{TinyTrack(), TimecodeTrack({.startFrame = -1})}, ""},
        {{TinyTrack(), TimecodeTrack({.frameDuration = 0})}, ""},
        {{TinyTrack(), TimecodeTrack({INT32_MAX, 1, 1'000'000, false, "", 1})}, ""},
    };
    // The movie's items stay the same in all rounds. The senseless tracks start at frame -1, have
    // frames of no length, or start at frame INT32_MAX with frames of 1'000'000 seconds.
    for (const auto& [tracks, comment] : cases) {
        source.tracks = tracks;
        TimeInfoRecord record{};
        // All four give 12, also the one whose items are filled in, so only the comment tells the
        // cases apart.
        EXPECT_EQ(int32_t(Open(source).Send(Selector::GetTimeInfo, record)), 12);
        EXPECT_EQ(RecordText(record.comment), comment);
    }
}

TEST_F(Metadata, ItemsComeInTheHostsByteOrderAndOnlyIntoABufferThatHoldsThem)
{
    const Movie movie =
        Open({.tracks = {TinyTrack()},
              .userData = Atom("FIEL", "abcdefghijklmnopqr") + Atom("ALFA", "abcde") +
                          Atom("Fiel", "abcdefg") + Atom("note", "abcd")});
    // The bytes are turned field by field, and each key has its own layout: "FIEL" is swapped in
    // groups of 4, 2, 4, 4 and 4 bytes, "Fiel" in 2 and 4 with one byte left over, "ALFA" in its
    // first 2. Other keys, such as "note", come as stored.
    EXPECT_EQ(movie.GetMetadataItem(MakeFourCC("FIEL")), "dcbafejihgnmlkrqpo");
    EXPECT_EQ(movie.GetMetadataItem(MakeFourCC("Fiel")), "bafedcg");
    EXPECT_EQ(movie.GetMetadataItem(MakeFourCC("ALFA")), "bacde");
    EXPECT_EQ(movie.GetMetadataItem(MakeFourCC("note")), "abcd");
    EXPECT_EQ(movie.GetMetadataItem(MakeFourCC("none")), std::nullopt);

    // One byte less than the item has, which is refused with 16 and not answered with a part of
    // it.
    char buffer[3];
    MetadataItemRecord record{.key = MakeFourCC("note"), .size = sizeof buffer, .buffer = buffer};
    EXPECT_EQ(int32_t(movie.Send(Selector::GetMetadataItem, record)), 16);
}

TEST_F(Metadata, CaptionsComeInOrderCutToTheHostsBufferAndEndWithTheFile)
{
    // The second sample is longer than the host's buffer, so it is the one that shows the cut.
    const std::vector<std::string> samples = {Atom("cdat", "\x94\x20"), Noise(70'000, 1),
                                              Atom("cdat", "\xC1\xC2") + Atom("cdt2", "\x15\x2C")};
    // The header comes first, so that shortening the file below takes a byte from the last sample
    // and not from the tables.
    const Movie movie =
        Open({.tracks = {TinyTrack(1), CaptionTrack(samples)}, .headerFirst = true});
    const std::vector<Solvane::Caption> captions = movie.ReadCaptions();
    ASSERT_EQ(captions.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(captions[i].time, 1001 * i);
        EXPECT_EQ(captions[i].timeScale, 30000u);
        EXPECT_EQ(captions[i].standard, CaptionStandard::CEA608);
        EXPECT_TRUE(std::string(captions[i].data.begin(), captions[i].data.end()) ==
                    samples[i].substr(0, kCaptionBufferSize));
    }
    // The last sample now ends past the file's end and is left out whole; the two before it still
    // come.
    resize_file(mPath, file_size(mPath) - 1);
    EXPECT_EQ(movie.ReadCaptions().size(), 2u);

    // The format code of the track decides the standard, and a code that is not known as captions,
    // like "atcc", gives no captions at all.
    const auto captionsAs = [&](const char* format) {
        return Open({.tracks = {TinyTrack(), CaptionTrack({"x"}, 25, 1, format)}}).ReadCaptions();
    };
    EXPECT_EQ(captionsAs("c708").at(0).standard, CaptionStandard::CEA708);
    EXPECT_TRUE(captionsAs("atcc").empty());
}

/// A frame of ten sequences, of which only the packs mean anything.
struct DVBytes
{
    std::string bytes = Zeros(120000);
    size_t subcodePacks = 0;

    // Writes the next `count` packs, going on where the call before stopped. A sequence of 12000
    // bytes holds 12 of them, six in each of two 80-byte blocks, 8 bytes apart. Pack 13 is the
    // second of sequence 1 and lies at 12000 + 80 + 6 + 8 = 12094.
    DVBytes& Subcode(size_t count, uint8_t id, uint32_t data)
    {
        for (; count > 0; --count, ++subcodePacks) {
            const size_t i = subcodePacks;
            bytes.replace(i / 12 * 12000 + 80 + i % 12 / 6 * 80 + 6 + i % 6 * 8, 5,
                          U8(id) + U32(data));
        }
        return *this;
    }

    // Here the place is chosen by the caller: 15 packs of 5 bytes in each 80-byte block, behind 3
    // bytes of its header. Pack 44 is the last of the third block, at 240 + 160 + 3 + 70 = 473 in
    // its sequence.
    DVBytes& Vaux(size_t sequence, size_t pack, uint8_t id, uint32_t data)
    {
        bytes.replace(sequence * 12000 + 240 + pack / 15 * 80 + 3 + pack % 15 * 5, 5,
                      U8(id) + U32(data));
        return *this;
    }

    // The view points into `bytes`, so this object has to outlive it.
    CDVFrame View() const { return {reinterpret_cast<const uint8_t*>(bytes.data()), 0}; }
};

TEST(DVPacks, AValueNeedsAClearMajority)
{
    const auto timeCode = [](size_t votes, uint32_t data, bool lenient = false) {
        DVBytes frame;
        frame.Subcode(votes, 0x13, data);
        // Fills up to 60 packs with ten different values in turn, so that the votes against do not
        // form a majority of their own.
        for (uint32_t other = 0; frame.subcodePacks < 60; ++other)
            frame.Subcode(1, 0x13, other % 10 << 8);
        return frame.View().GetTimeCode(lenient);
    };
    // The bytes are frame, second, minute and hour in decimal digits. The 0x69 is frame 29 with
    // the drop-frame bit 0x40. With 37 of 60 votes it counts, with 36 it does not; the lenient way
    // is content with 13, where no other value has more than 5.
    const auto code = timeCode(37, 0x69584723);
    EXPECT_EQ(code, (DVTimeCode{{23, 47, 58}, 29}));
    EXPECT_TRUE(code && code->dropFrame);
    EXPECT_FALSE(timeCode(36, 0x69584723));
    EXPECT_TRUE(timeCode(13, 0x69584723, true));
    // Agreement is not enough: 60 packs of zero, or of an hour of 24, give no timecode.
    EXPECT_FALSE(timeCode(60, 0));
    EXPECT_FALSE(timeCode(60, 0x01000024));

    DVBytes tie;
    // Packs of all ones carry no value and do not vote, though there are nine. The two dates have
    // two votes each, and the one that comes first is taken.
    tie.Subcode(9, 0x62, UINT32_MAX).Subcode(2, 0x62, 0xFF311205).Subcode(2, 0x62, 0xFF010106);
    EXPECT_EQ(tie.View().GetRecordingDate(), (DVDate{31, 12, 2005}));
    // A single pack is too little to give a time.
    EXPECT_FALSE(DVBytes().Subcode(1, 0x63, 0xFF010203).View().GetRecordingTime());
}

TEST_F(Metadata, DVTellsItsDateItsShapeAndItsPulldown)
{
    DVBytes frame;
    // The date is stored as day, month and year, the time as second, minute and hour, each behind
    // a byte of ones. The pack in the last VAUX place of sequence 4 tells the pulldown.
    frame.Subcode(30, 0x62, 0xFF280219).Subcode(30, 0x63, 0xFF594513).Vaux(4, 44, 0x64, 0xC0240400);
    // Some writers pad their frames.
    TestMovie source{.tracks = {VideoTrack("dvc ", 720, 480, {frame.bytes + Zeros(24000), "b"})}};
    {
        const Movie movie = Open(source);
        const DVInfoRecord date = movie.GetDVInfo().value();
        EXPECT_EQ(fmt::format("{}-{}-{} {}:{}:{}", +date.year, +date.month, +date.day, +date.hours,
                              +date.minutes, int(date.seconds)),
                  "2019-2-28 13:45:59");
        EXPECT_EQ(+movie.GetInfo().pulldownCode, 6);
        EXPECT_EQ(+movie.GetInfo().pixelAspectNumerator, 10u);
        // The padding of 24000 bytes is not handed out; the frame read is as long as the one
        // without it.
        EXPECT_TRUE(Read(movie, 0) == frame.bytes);
    }
    // The host tells both, the date as a whole number of seconds.
    const std::string info = ToolOutput({BinFolder() / "solvane", "--no-fallback", "info", mPath});
    EXPECT_THAT(info, testing::HasSubstr(R"("pulldown": 6,)"));
    EXPECT_THAT(info, testing::HasSubstr(R"("recorded": "2019-02-28 13:45:59")"));
    const std::pair<std::string, int32_t> items[] = {{U32(1 << 24) + U32(0) + U32(2 << 24), 2},
                                                     {U32(1 << 24) + U32(0) + U32(5 << 24), 0},
                                                     {Zeros(12), 0},
                                                     {Zeros(8), 6}};
    // An item of 12 bytes goes before what the frame says, even where it leads to 0. One of 8
    // bytes is passed over, and the frame's own 6 is told again.
    for (const auto& [item, code] : items) {
        source.userData = Atom("24dv", item);
        EXPECT_EQ(+Open(source).GetInfo().pulldownCode, code);
    }

    // The wide shape has the larger numerator, 1024 to 768, which is the ratio of 16:9 to 4:3.
    // These frames carry no recording date, so there is no DV information to give.
    for (const auto& [aspect, numerator] : {std::pair("4:3", 768u), std::pair("16:9", 1024u)}) {
        MakeMovie(mPath, {720, 576, 2}, std::string("-c:v dvvideo -aspect ") + aspect);
        const Movie movie(mPlugin, mPath);
        EXPECT_EQ(+movie.GetInfo().pixelAspectNumerator, numerator);
        EXPECT_EQ(movie.GetInfo().fieldOrder, FieldOrder::LowerFirst);
        EXPECT_FALSE(movie.GetDVInfo());
    }
}

} // namespace
} // namespace Testing
