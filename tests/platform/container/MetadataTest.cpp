/*
 * Checks the metadata that a movie and its tracks give out: user data and keyed values, timecode
 * with reel names, and captions. Some movies come from ffmpeg, others are built by hand to hold
 * bytes and edits that are chosen exactly. Timecodes and captions are partly located by the parser
 * and then read from the file by the test, so those tests depend on the movie still lying at
 * mPath.
 */
#include "tests/platform/container/ParserTest.h"

#include <boost/variant.hpp>

namespace Testing {
namespace {

// Adds the steps a caller takes to get a start frame, since the parser may leave the reading of
// the sample to that caller.
class Metadata : public ParserTest
{
protected:
    /// The start frame, by the road that the description names.
    int64_t StartFrame(const QT::IQTTrackRef& track, QT::TimecodeDescription& description,
                       std::u16string& reel)
    {
        // No test expects -1, so a call that fails without setting the frame shows up in the
        // result too. The checks are EXPECT because ASSERT cannot stand in a function that returns
        // a value.
        int64_t frame = -1;
        // This comes first: it fills the description, which decides the branch below and is needed
        // again to decode the sample.
        EXPECT_EQ(track->GetTimecodeDescription(description, reel), QT::kOk);
        if (description.startElsewhere) {
            EXPECT_EQ(track->GetTimecodeStartFrame(frame), QT::kOk);
            return frame;
        }
        uint64_t offset = 0;
        uint32_t size = 0;
        EXPECT_EQ(track->GetFirstSampleLocation(offset, size), QT::kOk);
        // BytesAt reads mPath, so the track must come from the movie that lies there now.
        const std::string bytes = BytesAt(offset, size);
        EXPECT_EQ(track->DecodeTimecodeSample(std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                              description, frame),
                  QT::kOk);
        return frame;
    }
};

TEST_F(Metadata, ItemsThatFfmpegWritesAreFound)
{
    // ffmpeg puts the title into user data in a .mov and into an item list in an .mp4; one
    // four-character code must find both.
    for (const char* name : {"user.mov", "list.mp4"}) {
        TV::BinaryData item;
        const auto movie = Open(MakeMovie(mFolder / name, {}, "-c:v mpeg4 -metadata title=Größe"));
        ASSERT_TRUE(movie->GetMetadataItem(MakeFourCC("\xA9nam"), item)) << name;
        EXPECT_EQ(Text(item), "Größe");
    }
    QT::MetadataValue value;
    // The flag makes ffmpeg store the tag under its full name, so it is looked up by a string key
    // and not by a four-character code.
    MakeMovie(mPath, {}, "-c:v mjpeg -movflags use_metadata_tags -metadata org.example.Scene=12b");
    ASSERT_TRUE(Open(mPath)->GetMetadataValue("org.example.Scene", value));
    // boost::get throws if the variant holds another type, so this checks the type as well as the
    // text.
    EXPECT_EQ(boost::get<std::string>(value), "12b");
}

TEST_F(Metadata, BytesStayBytes)
{
    // The first byte is already zero, so code that treats the value as a C string would return
    // nothing of the twelve bytes.
    const std::string bytes = U32(1) + Zeros(8);
    // The same bytes are stored three times: as user data, as keyed text, and with a type of 0,
    // which must come back as binary data.
    const auto movie = Open({.userData = Atom("24dv", bytes) + U32(0),
                             .keyedValues = {{"text", bytes}, {"block", bytes, 0}}});
    TV::BinaryData item;
    ASSERT_TRUE(movie->GetMetadataItem(MakeFourCC("24dv"), item));
    EXPECT_EQ(Text(item), bytes);
    EXPECT_FALSE(movie->GetMetadataItem(MakeFourCC("kggf"), item));

    QT::MetadataValue value;
    ASSERT_TRUE(movie->GetMetadataValue("block", value));
    EXPECT_EQ(Text(boost::get<TV::BinaryData>(value)), bytes);
    // Keys are told apart by case.
    EXPECT_FALSE(movie->GetMetadataValue("Block", value));
    // Text is as stored, zero bytes and all.
    ASSERT_TRUE(movie->GetMetadataValue("text", value));
    EXPECT_EQ(boost::get<std::string>(value), bytes);
}

TEST_F(Metadata, DropFrameTimecodeOfFfmpegIsRead)
{
    // The semicolon asks for drop-frame counting. 01:02:03;04 is 3723 * 30 + 4 = 111694 by plain
    // counting, less 2 * 56 skipped numbers, which makes frame 111582.
    MakeMovie(mPath, {.rate = "30000/1001"},
              "-c:v mjpeg -timecode 01:02:03;04 -metadata:s:v reel_name=A001");
    QT::TimecodeDescription description;
    std::u16string reel;
    // Two numbers are dropped in each of the 62 minutes but every tenth.
    EXPECT_EQ(StartFrame(Open(mPath)->GetTrack(1), description, reel),
              (62 * 60 + 3) * 30 + 4 - 2 * (62 - 6));
    EXPECT_TRUE(description.dropFrame);
    EXPECT_EQ(std::tuple(description.timeScale, description.frameDuration, description.frames),
              std::tuple(30000u, 1001u, 30));
    EXPECT_EQ(reel, u"A001");
}

TEST_F(Metadata, TimecodeFollowsTheEditAndReelNamesTheirEncoding)
{
    // The same name in UTF-8 and in Mac Roman, where é is the byte 8E, must give the same text.
    for (const std::string name : {"Bobine é", "Bobine \x8E"}) {
        TestTrack timecode = TimecodeTrack({1000, 2500, 100, false, name, 10});
        timecode.samples.push_back({U32(5000), 1000});
        // The edit starts at 1300. The second sample begins at 1000 and holds 5000, and a frame
        // lasts 100 units, so the movie starts three frames into it, at 5003.
        timecode.edits = {{100, 1300}};
        QT::TimecodeDescription description;
        std::u16string reel;
        EXPECT_EQ(StartFrame(OpenTrack(timecode), description, reel), 5003);
        EXPECT_EQ(reel, u"Bobine é");
    }
}

TEST_F(Metadata, CaptionsAreListedAtTheirTimesInTheMovie)
{
    const std::vector<std::string> samples = {Atom("cdat", "aa"), Atom("cdat", "bb"),
                                              Atom("cdat", "cc") + Atom("cdt2", "dd")};
    TestTrack captions = CaptionTrack(samples, 1200, 100);
    // Captures captions by reference, so a later call writes and lists the movie with the edits
    // set by then.
    const auto list = [&] {
        QT::CaptionSampleMap map;
        EXPECT_EQ(OpenTrack(captions)->GetCaptionSampleMap(mPath.u16string(), map, 0), QT::kOk);
        std::vector<std::pair<uint64_t, std::string>> found;
        for (uint64_t i = 0; i < map.size(); ++i)
            found.emplace_back(map.at(i).time, BytesAt(map[i].firstOffset, map[i].firstSize));
        return found;
    };
    using testing::ElementsAre;
    using testing::Pair;
    EXPECT_THAT(list(),
                ElementsAre(Pair(0, samples[0]), Pair(100, samples[1]), Pair(200, samples[2])));
    // The gap of 300 movie units is 600 track units. The next edit shows 150 to 250 of the media:
    // the rest of the second sample at 600, then the third at 650. The last edit returns to the
    // first sample at 700.
    captions.edits = {{300, -1}, {50, 150}, {50, 0}};
    EXPECT_THAT(list(),
                ElementsAre(Pair(600, samples[1]), Pair(650, samples[2]), Pair(700, samples[0])));

    // Offsets into another file mean nothing in this one.
    captions.reference = UrlReference("other.mov");
    // The other file exists, so the refusal below is not due to a missing file.
    WriteFile(mFolder / "other.mov", "media");
    QT::CaptionSampleMap map;
    EXPECT_LT(OpenTrack(captions)->GetCaptionSampleMap(mPath.u16string(), map, 0), 0);
}

} // namespace
} // namespace Testing
