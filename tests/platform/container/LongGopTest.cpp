#include "tests/platform/container/ParserTest.h"

#include "platform/container/tracks/MpegHeaders.h"

#include "tests/support/Tools.h"

#include <cmath>
#include <sstream>

namespace Testing {
namespace {

/// A track of bare headers from words in storage order: a picture type and a temporal position,
/// such as "I2 B0 B1". In place of I, C opens a closed GOP, X one with a broken link, N one without
/// a sequence header, and U one that the tables do not list as a sync sample; E and Q open one
/// whose sequence extension says 4:2:0 and 4:2:2. A small b or p loads a quantiser matrix.
TestTrack Stream(const std::string& words)
{
    TestTrack track = VideoTrack("xd5c", 1920, 1080, {});
    std::istringstream input(words);
    int gopStart = 0;
    char kind = 0;
    for (int position = 0; input >> kind >> position;) {
        const auto index = static_cast<int>(track.samples.size());
        const int type = toupper(kind) == 'P' ? 2 : toupper(kind) == 'B' ? 3 : 1;
        std::string bytes;
        if (type == 1) {
            gopStart = index;
            bytes = kind == 'N' ? "" : U32(0x1B3) + U32(0x78043833) + U32(0xFFFFE018);
            // Extension 1, 4:2:2 profile at high level, progressive, then the chroma format.
            if (kind == 'E' || kind == 'Q')
                bytes +=
                    U32(0x1B5) +
                    U32(0x1 << 28 | 0x82 << 20 | 1 << 19 | uint32_t(kind == 'Q' ? 2 : 1) << 17) +
                    U16(0);
            bytes += U32(0x1B8) + U32(0x80000 | (kind == 'C') << 6 | (kind == 'X') << 5);
        }
        bytes += U32(0x100) + U16(position << 6 | type << 3) + U32(0xFFFFFFFF);
        if (islower(kind))
            bytes += U32(0x1B5) + '\x38' + std::string(64, '\x88').replace(63, 1, "\x80");
        track.samples.push_back({bytes, 1, gopStart + position - index, type == 1 && kind != 'U'});
    }
    return track;
}

using LongGop = ParserTest;

const std::string kRestOf15 = "P5 B3 B4 P8 B6 B7 P11 B9 B10 P14 B12 B13 ";

TEST_F(LongGop, TheFrameTableLinksEachFrameToItsAnchors)
{
    QT::MPEGFrameTable table;
    ASSERT_EQ(OpenTrack(Stream("C2 B0 B1 P5 B3 B4 C2 B0 B1"))->GetMPEGFrameTable(table), QT::kOk);
    std::vector<std::array<int, 3>> entries;
    for (const auto& entry : table)
        entries.push_back({entry.storageOffset, entry.referenceHop, entry.secondReferenceHop});
    // The leading B frames of the second GOP hop backwards although it is closed.
    const std::vector<std::array<int, 3>> expected = {
        {1, 0, 2},   {1, 0, 1},  {-2, 0, 0}, {1, -1, 2}, {1, -2, 1},
        {-2, -3, 0}, {1, -1, 2}, {1, -2, 1}, {-2, 0, 0},
    };
    EXPECT_EQ(entries, expected);
}

TEST_F(LongGop, StreamsOfFfmpegPassAndAgreeWithItsDecoder)
{
    for (const char* options : {"-g 12 -bf 2", "-g 15 -bf 2", "-g 15 -bf 2 -flags +cgop", "-g 6"}) {
        SCOPED_TRACE(options);
        MakeMovie(mPath, {.frames = 40},
                  std::string("-c:v mpeg2video -sc_threshold 1e9 ") + options);
        const QT::IQTTrackRef track = Open(mPath)->GetTrack(0);
        EXPECT_TRUE(track->NeedsMPEGStructureCheck() && track->PassesMPEGStructureCheck());
        EXPECT_FALSE(track->HasMediaStartOffset());

        QT::MPEGFrameTable table;
        ASSERT_EQ(track->GetMPEGFrameTable(table), QT::kOk);
        const QT::SampleTable storage = Table(track, true, true);
        std::string frames;
        for (size_t index = 0; index < table.size(); ++index) {
            const auto& entry = table[index];
            frames += fmt::format("{}\n{}\n", storage.at(index + entry.storageOffset).offset,
                                  entry.IsIFrame()           ? 'I'
                                  : entry.secondReferenceHop ? 'B'
                                                             : 'P');
        }
        EXPECT_EQ(frames, ToolOutput({"ffprobe", "-v", "error", "-of", "default=nk=1:nw=1",
                                      "-show_entries", "frame=pkt_pos,pict_type", mPath}));
    }
}

// A movie that states no fields is told the order of its first picture's, as a decoder flags it:
// a frame picture by its top_field_first, a field picture by the field that it codes first.
TEST_F(LongGop, EachPictureTellsItsFieldsAsTheDecoderFlagsThem)
{
    const std::string mpeg2 = "-c:v mpeg2video -q:v 2 -g 6 -bf 2 ";
    for (const std::string& options : {mpeg2, mpeg2 + "-flags +ilme+ildct -top 1 -vf setfield=tff",
                                       mpeg2 + "-flags +ilme+ildct -top 0 -vf setfield=bff"}) {
        SCOPED_TRACE(options);
        MakeMovie(mPath, {.width = 98, .height = 68, .frames = 8}, options);
        const QT::SampleTable storage = Table(Open(mPath)->GetTrack(0), true, true);
        const std::string file = ReadFile(mPath);
        std::string flags;
        for (const QT::SampleEntry& sample : storage) {
            const std::optional<QT::MpegHeaders> headers = QT::ParseMpegHeaders(QT::Bytes(
                reinterpret_cast<const uint8_t*>(file.data()) + sample.offset, sample.size));
            ASSERT_TRUE(headers);
            // A picture of a progressive sequence is a progressive frame; the sequence's
            // extension leads only its GOP's first picture.
            const bool interlaced = !headers->isProgressiveFrame;
            flags += fmt::format("{}\n{}\n", int(interlaced),
                                 int(interlaced && headers->isTopFieldFirst));
        }
        // The decoder's flags, in its order of showing: each movie's pictures are coded alike.
        EXPECT_EQ(flags,
                  ToolOutput({"ffprobe", "-v", "error", "-of", "default=nk=1:nw=1", "-show_entries",
                              "frame=interlaced_frame,top_field_first", mPath}));
    }
    // Field pictures by hand: a sequence of fields, a picture header, and a picture coding
    // extension of each structure with its top_field_first clear, as field pictures have it.
    for (const auto& [structure, top] : {std::pair(1, true), std::pair(2, false)}) {
        SCOPED_TRACE(structure);
        const std::string bytes = U32(0x1B3) + U32(0x78043833) + U32(0xFFFFE018) + U32(0x1B5) +
                                  U32(0x14820001) + U16(0) + U32(0x100) + U16(1 << 3) +
                                  U32(0xFFFFFFFF) + U32(0x1B5) + U32(0x8FFF0000 | structure << 8) +
                                  U32(0);
        const std::optional<QT::MpegHeaders> headers = QT::ParseMpegHeaders(
            QT::Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(headers);
        EXPECT_FALSE(headers->isProgressiveSequence);
        EXPECT_TRUE(headers->isFieldPicture);
        EXPECT_EQ(headers->isTopFieldFirst, top);
    }
}

TEST_F(LongGop, TheCheckRefusesWhatTheGopReadCannotServeAndNamesTheGop)
{
    struct Case
    {
        const char* name;
        std::string stream;
        std::string problem; ///< Empty for a stream that passes.
        int origin = 0;
    };
    const std::string noChain =
        " does not decode from a chain of at most 5 anchors back to an I frame";
    const std::string lostLeaders = ": its leading B frames refer to a picture that is missing";
    const Case cases[] = {
        {"GOPs of 15", "C2 B0 B1 " + kRestOf15 + "I2 B0 B1 " + kRestOf15 + "C2 B0 B1", ""},
        {"a GOP of 18", "C2 B0 B1 " + kRestOf15 + "P17 B15 B16 I2 B0 B1",
         "The GOP at frame 20: frame 18" + noChain},
        {"five hops", "C0 P1 P2 P3 P4 P5", ""},
        {"six hops", "C0 P1 P2 P3 P4 P5 P6", "The GOP at frame 0: frame 6" + noChain},
        {"B frames between two I frames", "C2 B0 B1 I2 B0 B1", ""},
        {"a GOP of one I frame and its leading B frames", "C2 B0 B1 I2 B0 B1 I2 B0 B1 P5 B3 B4",
         ""},
        {"three leading B frames", "C3 B0 B1 B2 P4", "The GOP at frame 3: frame 2" + noChain},
        {"no sequence header", "C0 P1 N0 P1",
         "The GOP at frame 2: its I frame has no sequence header"},
        {"an I frame that is not listed", "C0 P1 U0 P1",
         "The GOP at frame 0: a picture's type differs from the sample table's"},
        {"an open first GOP", "I2 B0 B1 P3", "The GOP at frame 2" + lostLeaders},
        {"the same with its leading frames cut off", "I2 B0 B1 P3", "", 2},
        {"a broken link", "C0 P1 X2 B0 B1", "The GOP at frame 4" + lostLeaders},
        {"frames that each load their matrix", "C0 p3 b1 b2 p4 P5 C0 P1", ""},
        {"a frame that uses a B frame's matrix", "C0 p3 b1 b2 P4",
         "The GOP at frame 0: a frame uses a quantiser matrix of a B frame"},
        {"a missing frame", "C0 P3 B1", "The frames are not evenly timed"},
        {"no I frame at the start", "P0 P1 C0 P1", "Frame 0 comes before any I frame"},
        {"the same with that part cut off", "P0 P1 C0 P1", "", 2},
        {"4:2:0 stated and implied", "C0 P1 E0 P1 C0 P1", ""},
        {"a sequence that turns 4:2:2", "C0 P1 E0 P1 Q0 P1",
         "The GOP at frame 4: the chroma format changes"},
        {"a sequence that turns 4:2:0", "Q0 P1 Q0 P1 C0 P1",
         "The GOP at frame 4: the chroma format changes"},
    };
    for (const Case& test : cases) {
        TestTrack video = Stream(test.stream);
        const auto shown = static_cast<uint32_t>(video.samples.size() - test.origin);
        video.edits = {{shown * 24, test.origin}};
        const QT::IQTTrackRef track = OpenTrack(video);
        EXPECT_EQ(track->PassesMPEGStructureCheck(), test.problem.empty()) << test.name;
        EXPECT_EQ(track->GetMPEGStructureProblem(), test.problem) << test.name;
        EXPECT_TRUE(track->IsEditListSupported(1)) << test.name;
        EXPECT_EQ(track->GetMediaStartTime(), uint32_t(test.origin)) << test.name;
        EXPECT_EQ(Table(track, true, true).size(), video.samples.size()) << test.name;
    }
}

// Times rounded from one rate to a time scale that cannot state it are even, as a track's rate
// takes them; times off by more, stored or shown, are not.
TEST_F(LongGop, TimesRoundedFromOneRateAreEvenlyTimed)
{
    struct Case
    {
        const char* name;
        uint32_t timeScale;
        int64_t rate; ///< frames a second, over 1001
        int origin = 0;
        int storedOff = 0;   ///< units added to the 7th sample's decode time and taken from the 8th
        int shownOff = 0;    ///< units added to the 7th sample's shown time
        int lastFrames = 1;  ///< how many frames the last sample lasts
        double startOff = 0; ///< frames added to the start
        std::string problem = {};
    };
    const std::string uneven = "The frames are not evenly timed";
    const std::string offStart = "The track does not start at the start of a frame";
    const Case cases[] = {
        {"23.976 at 90000", 90000, 24000},
        {"29.97 at 600", 600, 30000},
        {"59.94 at 1000", 1000, 60000},
        {"23.976 at 2997", 2997, 24000},
        {"29.97 at 600 from frame 5", 600, 30000, 5},
        {"23.976 at 90000 from frame 7", 90000, 24000, 7},
        {"a sample stored a quarter frame late", 90000, 24000, 0, 940, 0, 1, 0, uneven},
        {"a sample stored two units late", 90000, 24000, 0, 2, 0, 1, 0, uneven},
        {"a picture shown two units late", 90000, 24000, 0, 0, 2, 1, 0, uneven},
        {"a sample stored a unit late at a scale that states the rate", 90000, 30000, 0, 1, 0, 1, 0,
         uneven},
        {"a picture shown a unit late at a scale that states the rate", 2997, 30000, 0, 0, 1, 1, 0,
         uneven},
        {"29.97 at 90000", 90000, 30000},
        {"29.97 at 30000 from frame 4", 30000, 30000, 4},
        {"a last sample of two frames", 600, 30000, 0, 0, 0, 2, 0, uneven},
        {"a start a third of a frame late", 600, 30000, 3, 0, 0, 1, 1.0 / 3, offStart},
        {"a start a unit early at a scale that states the rate", 90000, 30000, 3, 0, 0, 1,
         -1.0 / 3003, offStart},
        {"a start a unit late at a scale that states the rate", 1000, 25025, 3, 0, 0, 1, 1.0 / 40,
         offStart},
    };
    for (const Case& test : cases) {
        TestTrack video = Stream("C2 B0 B1 " + kRestOf15 + "I2 B0 B1 " + kRestOf15 + "C2 B0 B1");
        video.timeScale = test.timeScale;
        const auto at = [&](double frame) {
            return static_cast<int64_t>(std::llround(frame * test.timeScale * 1001 / test.rate));
        };
        const int count = static_cast<int>(video.samples.size());
        std::vector<int64_t> decoded(count + 1);
        for (int index = 0; index <= count; ++index)
            decoded[index] = at(index + (index == count ? test.lastFrames - 1 : 0));
        decoded[7] += test.storedOff;
        for (int index = 0; index < count; ++index) {
            TestSample& sample = video.samples[index];
            const int display = index + sample.compositionOffset;
            sample.duration = static_cast<uint32_t>(decoded[index + 1] - decoded[index]);
            sample.compositionOffset = static_cast<int32_t>(at(display + 2) - decoded[index] +
                                                            (index == 7 ? test.shownOff : 0));
        }
        const auto start = static_cast<int32_t>(at(2 + test.origin + test.startOff));
        video.edits = {
            {static_cast<uint32_t>(at(count - test.origin) * 600 / test.timeScale), start}};
        const QT::IQTTrackRef track = OpenTrack(video);
        EXPECT_EQ(track->GetMPEGStructureProblem(), test.problem) << test.name;
    }
}

TEST_F(LongGop, TablesThatBelieTheStreamAreRefusedButDamageIsNot)
{
    const auto passesAfter = [&](auto change) {
        TestTrack video = Stream("C0 P3 B1 B2 I2 B0 B1 P3");
        change(video.samples);
        return OpenTrack(video)->PassesMPEGStructureCheck();
    };
    EXPECT_FALSE(passesAfter([](auto& samples) {
        for (TestSample& sample : samples)
            sample.compositionOffset = 0;
    }));
    EXPECT_FALSE(passesAfter([](auto& samples) { samples.back().duration = 3; }));
    EXPECT_TRUE(passesAfter([](auto& samples) { samples[4].bytes = Zeros(30); }));
}

} // namespace
} // namespace Testing
