// Every frame that is served is the picture that linear play shows.
#include "host/driver/ImportError.h"
#include "host/suites/HostServices.h"
#include "platform/pixels/FrameFormats.h"
#include "tests/Src/mpeg/LongGopTest.h"
#include "tests/platform/pixels/Reference.h"
#include "tests/support/Tools.h"

#include <map>

namespace Testing {
namespace {

using Solvane::Movie;
using enum SvPixelFormat;

const std::string kGopHeader = U32(0x1B8);
const std::string kPictureHeader = U32(0x100);
const std::string kFirstSlice = U32(0x101);

std::vector<int32_t> Frames(int32_t first, int32_t last)
{
    std::vector<int32_t> frames(last - first + 1);
    std::iota(frames.begin(), frames.end(), first);
    return frames;
}

int PictureTypeOf(const TestSample& sample)
{
    return sample.bytes[sample.bytes.find(kPictureHeader) + 5] >> 3 & 7;
}

void CloseGop(TestSample& sample)
{
    sample.bytes[sample.bytes.find(kGopHeader) + 7] |= 0x40;
}

/// The description without its 'fiel' atom, which states the field order.
void RemoveFields(TestTrack& track)
{
    std::string& description = track.descriptions.at(0);
    const size_t fields = description.find("fiel");
    ASSERT_NE(fields, std::string::npos);
    description.erase(fields - 4, ReadBigEndian(description, fields - 4, 4));
    description.replace(0, 4, U32(description.size()));
}

struct Stream
{
    std::string name;
    std::string options;
    SvPixelFormat format;
    FieldOrder fieldOrder = FieldOrder::Progressive;
    Clip clip{.frames = 40};
};

class LongGop : public LongGopTest, public testing::WithParamInterface<Stream>
{};

TEST_P(LongGop, RequestsInAnyOrderGiveTheFramesOfLinearPlay)
{
    const Stream& stream = GetParam();
    const bool is422 = stream.format == YUYV_422_8u_709 || stream.format == YUYV_422_8u_601;
    Encode(stream.options + (is422 ? " -pix_fmt yuv422p" : ""), stream.clip);
    DecodeReference(is422 ? "yuyv422" : "yuv420p");
    ExpectEveryFrameInEveryOrder(stream.clip.frames);

    const Movie movie(*mPlugin, mPath);
    EXPECT_EQ(FourCCToText(movie.GetInfo().codec), "MPEG");
    EXPECT_EQ(movie.GetInfo().fieldOrder, stream.fieldOrder);
    EXPECT_EQ(movie.GetPixelFormats(),
              (std::vector{stream.format, MPEGStreamDescription,
                           is422 ? CompressedMPEG422 : CompressedMPEG420}));
}

const std::string kInterlaced = "-flags +ilme+ildct -top 1 ";

INSTANTIATE_TEST_SUITE_P(
    , LongGop,
    testing::Values(
        Stream{"Open12OddSize", kOpenGops, YUV_420_Planar_8u_601, {}, {99, 71, 40}},
        // Tall enough to be written in bands, with an odd row at the end.
        Stream{"OddHeightInBands", kOpenGops, YUV_420_Planar_8u_601, {}, {66, 145, 14}},
        Stream{"OddHeightInBands422", kOpenGops + "-vtag xd5e", YUYV_422_8u_601, {}, {50, 143, 14}},
        Stream{"Closed15", "-g 15 -bf 2 -flags +cgop -vtag xdvf", YUV_420_Planar_8u_601},
        Stream{"WithoutBFrames", "-g 6 -vtag hdv1", YUV_420_Planar_8u_601},
        Stream{
            "Open15Progressive422", "-g 15 -bf 2 -vtag xd5e", YUYV_422_8u_709, {}, {48, 1080, 33}},
        Stream{"Interlaced420",
               kOpenGops + kInterlaced + "-vtag xdvc",
               YUV_420_Interlaced_Planar_8u_709,
               FieldOrder::UpperFirst,
               {48, 1080, 26}},
        Stream{"Interlaced422Closed", "-g 12 -bf 2 -flags +ilme+ildct+cgop -top 1 -vtag xd5c",
               YUYV_422_8u_601, FieldOrder::UpperFirst},
        Stream{"ShortAndLongOpen422",
               kOpenGops + kKeyFrames + "-vtag xd5e",
               YUYV_422_8u_601,
               {},
               {64, 48, 66}},
        Stream{"ShortAndLongClosed420",
               kKeyFrames + "-g 15 -bf 2 -flags +cgop -vtag xdvf",
               YUV_420_Planar_8u_601,
               {},
               {34, 18, 66}},
        Stream{"Open3", "-g 3 -bf 2 -vtag xdvf", YUV_420_Planar_8u_601, {}, {48, 32, 20}},
        Stream{"EveryFrameAnITiny", "-g 1", YUV_420_Planar_8u_601, {}, {32, 16, 12}},
        Stream{"FivePFramesTinyOddSize", "-g 6 -bf 0", YUV_420_Planar_8u_601, {}, {15, 9, 14}}),
    [](const auto& info) { return info.param.name; });

// The fields that the description states ('fiel') tell the field order, as ffprobe reads it and as
// the movie client tells it; where it states none, pictures coded in fields tell their own order,
// as ffmpeg's decoder flags the first, 4:2:0 and 4:2:2 alike, progressive ones too; the codec code
// tells only where the headers cannot be read.
TEST_F(LongGopTest, TheDescriptionsFieldsTellTheFieldOrderBeforeTheCodec)
{
    struct Case
    {
        std::string options;
        std::string probed; ///< ffprobe's field order
        FieldOrder stated;
        FieldOrder unstated; ///< without 'fiel'
    };
    const std::string upper = "-vf setfield=tff -flags +ilme+ildct -top 1 ";
    const std::string lower = "-vf setfield=bff -flags +ilme+ildct -top 0 ";
    const std::string yuv422 = "-pix_fmt yuv422p ";
    const Case cases[] = {
        {upper + "-vtag m2v1", "tt", FieldOrder::UpperFirst, FieldOrder::UpperFirst},
        {lower + "-vtag m2v1", "bb", FieldOrder::LowerFirst, FieldOrder::LowerFirst},
        {lower + "-vtag xdv2", "bb", FieldOrder::LowerFirst, FieldOrder::LowerFirst},
        // Progressive pictures under a code of fields told the code's order.
        {"-vtag hdv3", "progressive", FieldOrder::Progressive, FieldOrder::Progressive},
        // 4:2:2 under codes of upper fields first ('xd5b', 'xd5c') and of progressive pictures
        // ('xd59', 'xd5e') took the code's order over the pictures'.
        {lower + yuv422 + "-vtag xd5c", "bb", FieldOrder::LowerFirst, FieldOrder::LowerFirst},
        {lower + yuv422 + "-vtag xd5b", "bb", FieldOrder::LowerFirst, FieldOrder::LowerFirst},
        {upper + yuv422 + "-vtag xd59", "tt", FieldOrder::UpperFirst, FieldOrder::UpperFirst},
        {lower + yuv422 + "-vtag xd5e", "bb", FieldOrder::LowerFirst, FieldOrder::LowerFirst},
        {yuv422 + "-vtag xd5c", "progressive", FieldOrder::Progressive, FieldOrder::Progressive},
        {yuv422 + "-vtag xd59", "progressive", FieldOrder::Progressive, FieldOrder::Progressive}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.options);
        Encode(kOpenGops + test.options, {.width = 66, .height = 48, .frames = 12});
        EXPECT_EQ(ProbeStreams(mPath, "field_order").at(0), test.probed);
        // ffmpeg's decoder flags each picture by its own header.
        const std::string flagged =
            ToolOutput({"ffprobe", "-v", "error", "-of", "csv=p=0", "-read_intervals", "%+#1",
                        "-show_entries", "frame=interlaced_frame,top_field_first", mPath.string()});
        if (test.probed == "progressive")
            EXPECT_TRUE(flagged.starts_with("0,0")) << flagged;
        else
            EXPECT_TRUE(flagged.starts_with(test.probed == "tt" ? "1,1" : "1,0")) << flagged;
        {
            const Movie movie(*mPlugin, mPath);
            EXPECT_EQ(FourCCToText(movie.GetInfo().codec), "MPEG");
            EXPECT_EQ(movie.GetInfo().fieldOrder, test.stated);
        }
        Rewrite([](TestTrack& track, const TestMovie&) { RemoveFields(track); });
        const Movie movie(*mPlugin, mPath);
        EXPECT_EQ(movie.GetInfo().fieldOrder, test.unstated);
    }
}

// The first picture's headers are read from the first 4,096 bytes of its sample, which a camera's
// user data may fill: there the picture coding extension was cut short before progressive_frame,
// and interlaced pictures were taken for progressive, as pictures without that extension are. The
// next picture's extension tells the fields, where the description states none, over the codec
// code's order, as ffmpeg's decoder flags the first picture.
TEST_F(LongGopTest, AFirstPictureCutShortInItsCodingExtensionLeavesTheFieldsToTheNext)
{
    const struct
    {
        std::string options;
        FieldOrder expected;
        /// Of the first samples, those cut short; where every one that is asked is, the code
        /// tells the order, as where no header can be read.
        size_t cutShort = 1;
    } cases[] = {
        {"-vf setfield=bff -flags +ilme+ildct -top 0 -vtag m2v1", FieldOrder::LowerFirst},
        {"-vf setfield=bff -flags +ilme+ildct -top 0 -vtag xdv2", FieldOrder::LowerFirst},
        {"-vf setfield=tff -flags +ilme+ildct -top 1 -vtag m2v1", FieldOrder::UpperFirst},
        {"-vf setfield=bff -flags +ilme+ildct -top 0 -pix_fmt yuv422p -vtag xd5c",
         FieldOrder::LowerFirst},
        {"-vf setfield=bff -flags +ilme+ildct -top 0 -vtag xdv2", FieldOrder::LowerFirst, 5},
        {"-vf setfield=bff -flags +ilme+ildct -top 0 -vtag xdv2", FieldOrder::UpperFirst, 12},
        {"-vf setfield=bff -flags +ilme+ildct -top 0 -vtag m2v1", FieldOrder::Progressive, 12},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.options + fmt::format(", {} cut short", test.cutShort));
        Encode(kOpenGops + test.options, {.width = 66, .height = 48, .frames = 12});
        // Without 'fiel', and with user data before the picture that leaves the first 4,096
        // bytes of each sample cut short ending two bytes into its picture coding extension's
        // flags.
        Rewrite([&](TestTrack& track, const TestMovie&) {
            RemoveFields(track);
            ASSERT_LE(test.cutShort, track.samples.size());
            for (size_t at = 0; at < test.cutShort; ++at) {
                std::string& bytes = track.samples.at(at).bytes;
                const size_t picture = bytes.find(kPictureHeader);
                ASSERT_NE(picture, std::string::npos);
                size_t extension = picture;
                do {
                    extension = bytes.find(std::string("\0\0\1\xB5", 4), extension + 1);
                    ASSERT_NE(extension, std::string::npos);
                } while ((uint8_t(bytes[extension + 4]) >> 4) != 8);
                constexpr size_t kHeaderBytes = 4096;
                ASSERT_LT(extension + 6, kHeaderBytes);
                const size_t userData = kHeaderBytes - (extension + 6);
                ASSERT_GT(userData, 4u);
                bytes.insert(picture,
                             std::string("\0\0\1\xB2", 4) + std::string(userData - 4, 'u'));
            }
        });
        const std::string flagged =
            ToolOutput({"ffprobe", "-v", "error", "-of", "csv=p=0", "-read_intervals", "%+#1",
                        "-show_entries", "frame=interlaced_frame,top_field_first", mPath.string()});
        EXPECT_TRUE(
            flagged.starts_with(test.options.find("-top 1") != std::string::npos ? "1,1" : "1,0"))
            << flagged;
        const Movie movie(*mPlugin, mPath);
        EXPECT_EQ(FourCCToText(movie.GetInfo().codec), "MPEG");
        EXPECT_EQ(movie.GetInfo().fieldOrder, test.expected);
    }
}

// The 4:2:0 planes of an interlaced picture, converted to RGB, are ffmpeg's conversion of each
// field alone (scale=interl=1), whichever field comes first: each field's chroma a quarter of its
// row off the middle of the rows that it covers. Chroma centred in each field was off by tens of
// steps. Of 4 n + 2 rows (as NTSC's 486) the bottom field has a row of chroma fewer, which ffmpeg
// takes from below the picture: given that field's last row there, it converts as we do. Such
// pictures were converted whole.
TEST_F(LongGopTest, InterlacedPicturesBecomeFfmpegsConversionOfEachFieldAlone)
{
    // Odd in size, with fields of an odd count of chroma rows, and fields of 35 rows.
    constexpr int kWidth = 98;
    for (const int height : {68, 70})
        for (const std::string order : {"tff -top 1", "bff -top 0"}) {
            SCOPED_TRACE(order + " " + std::to_string(height));
            // Named BT.709, whose layout keeps the fields of 4:2:0.
            Encode("-g 3 -bf 1 -vtag xdv2 -colorspace bt709 -flags +ilme+ildct -vf setfield=" +
                       order,
                   {.width = kWidth, .height = height, .frames = 4});
            const Solvane::Movie movie(*mPlugin, mPath);
            const FrameFormat format = movie.ChooseFrameFormat();
            TV::VideoFrameRef frame;
            ASSERT_EQ(movie.TryReadFrame(2, format, frame), ImportResult::Ok);
            const std::span<uint8_t> bytes = QB::GetFrameBytes(frame);
            const Pixwell::Picture planes = QB::PictureInFrame(
                bytes.data(), ptrdiff_t(frame.Query<TV::IPixelLayout>()->GetLineStride()),
                frame->GetPixelFormat(), kWidth, height);
            ASSERT_EQ(planes.format, kPWFormat_YUV420_Fields_8u | kPW709);
            const size_t pictureBytes = size_t(4) * kWidth * size_t(height);
            std::string pixels(pictureBytes, '\0');
            ASSERT_TRUE(PW_Convert(planes.firstRow, planes.rowBytes, planes.format, pixels.data(),
                                   4 * kWidth, kPWFormat_BGRA_8u, kWidth, height, kPWHighQuality));
            const std::string expected = DecodeVideoWithEdgeChroma(
                mPath, kWidth, height,
                "scale=interl=1:in_color_matrix=bt709:flags=bicubic+accurate_rnd+"
                "full_chroma_int+full_chroma_inp,format=bgra");
            ASSERT_EQ(expected.size(), 4 * pictureBytes);
            EXPECT_TRUE(pixels == expected.substr(2 * pictureBytes, pictureBytes));
        }
}

// The first layout follows how the pictures were coded, whatever the codec code and the
// description's fields say: the host converts the interlaced layout by fields and the other whole,
// and ffmpeg converts each picture by the flag that its decoder gives it (progressive_frame). The
// field order told stays the description's, as ffprobe tells it.
TEST_F(LongGopTest, TheFirstLayoutFollowsHowThePicturesWereCodedAndConvertsAsFfmpeg)
{
    struct Case
    {
        std::string options;
        FieldOrder told;
        bool codedInFields;
    };
    const std::string fields = "-flags +ilme+ildct ";
    const Case cases[] = {
        {fields + "-top 1 -vf setfield=tff -vtag m2v1", FieldOrder::UpperFirst, true},
        {fields + "-top 0 -vf setfield=bff -vtag m2v1", FieldOrder::LowerFirst, true},
        {fields + "-top 1 -vf setfield=tff -vtag hdv1", FieldOrder::UpperFirst, true},
        // Fields stated over progressive pictures.
        {"-vf setfield=tff -vtag m2v1", FieldOrder::UpperFirst, false},
        {"-vf setfield=bff -vtag xdv5", FieldOrder::LowerFirst, false},
        {"-vf setfield=tff -vtag xdv2", FieldOrder::UpperFirst, false},
        // A code of fields over pictures that the description states progressive.
        {"-vf setfield=prog -vtag xdvc", FieldOrder::Progressive, false},
    };
    // Odd in size, with fields of an odd count of chroma rows.
    constexpr int kWidth = 98;
    constexpr int kHeight = 68;
    constexpr size_t kPictureBytes = size_t(4) * kWidth * kHeight;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.options);
        // Named BT.709, whose layouts keep the fields of 4:2:0 or the whole picture.
        Encode("-g 3 -bf 1 -colorspace bt709 " + test.options,
               {.width = kWidth, .height = kHeight, .frames = 5});
        // interl=-1 goes by each decoded picture's flag, 1 by fields, 0 whole.
        const auto reference = [&](int byFields) {
            return DecodeVideo(mPath, fmt::format("-vf scale=interl={}:in_color_matrix=bt709:flags="
                                                  "bicubic+accurate_rnd+full_chroma_int+"
                                                  "full_chroma_inp,format=bgra",
                                                  byFields));
        };
        const std::string expected = reference(test.codedInFields);
        ASSERT_TRUE(expected == reference(-1));
        // The fixture's chroma changes from row to row, that the wrong layout shows.
        ASSERT_GT(LargestDifference(expected, reference(!test.codedInFields), kPWFormat_BGRA_8u),
                  8);

        const Solvane::Movie movie(*mPlugin, mPath);
        EXPECT_EQ(FourCCToText(movie.GetInfo().codec), "MPEG");
        EXPECT_EQ(movie.GetInfo().fieldOrder, test.told);
        const SvPixelFormat layout =
            test.codedInFields ? YUV_420_Interlaced_Planar_8u_709 : YUV_420_Planar_8u_709;
        EXPECT_EQ(movie.GetPixelFormats(),
                  (std::vector{layout, MPEGStreamDescription, CompressedMPEG420}));
        for (const int32_t frame : {3, 0}) {
            SCOPED_TRACE(frame);
            TV::VideoFrameRef picture;
            ASSERT_EQ(movie.TryReadFrame(frame, movie.ChooseFrameFormat(), picture),
                      ImportResult::Ok);
            const std::span<uint8_t> bytes = QB::GetFrameBytes(picture);
            const Pixwell::Picture planes = QB::PictureInFrame(
                bytes.data(), ptrdiff_t(picture.Query<TV::IPixelLayout>()->GetLineStride()),
                picture->GetPixelFormat(), kWidth, kHeight);
            std::string shown(kPictureBytes, '\0');
            ASSERT_TRUE(PW_Convert(planes.firstRow, planes.rowBytes, planes.format, shown.data(),
                                   4 * kWidth, kPWFormat_BGRA_8u, kWidth, kHeight, kPWHighQuality));
            EXPECT_LE(LargestDifference(shown,
                                        std::string_view(expected).substr(
                                            size_t(frame) * kPictureBytes, kPictureBytes),
                                        kPWFormat_BGRA_8u),
                      1);
        }
    }
}

TEST_F(LongGopTest, AStreamWithMoreChromaThanItsCodecPromisesIsSubsampled)
{
    Encode(kOpenGops + "-pix_fmt yuv422p -vtag m2v1", {.frames = 8});
    DecodeReference();
    ExpectEveryFrameInEveryOrder(8);
}

TEST_F(LongGopTest, ATrackThatStartsInsideItsMediaIsServedFromThere)
{
    Encode(kOpenGops);
    DecodeReference();
    mReference.erase(0, mReference.size() / 40 * 14);
    Rewrite([](TestTrack& track, const TestMovie& movie) {
        track.edits[0].mediaTime += 14 * track.samples[0].duration;
        track.edits[0].duration = 26 * movie.timeScale / 25;
    });
    ExpectEveryFrameInEveryOrder(26);

    // The I frames are those of the media's frames 12 and 24.
    const Movie movie(*mPlugin, mPath);
    const Solvane::AsyncImporter importer(movie);
    EXPECT_EQ(importer.AliasFrame(3, PlayMode::Scrubbing, 1), 10);
    EXPECT_EQ(importer.AliasFrame(3, PlayMode::Scrubbing, -1), std::nullopt);
}

TEST_F(LongGopTest, TheLeadingBFramesOfAClosedGopAreServed)
{
    // After such a cut, the leading B frames of the second GOP have no use for the first.
    Encode(kOpenGops + "-vf negate=enable=lt(n\\,10)");
    Rewrite([](TestTrack& track, const TestMovie& movie) {
        track.samples.erase(track.samples.begin(), track.samples.begin() + 10);
        CloseGop(track.samples[0]);
        track.edits[0].duration = 30 * movie.timeScale / 25;
    });
    DecodeReference();
    ExpectEveryFrameInEveryOrder(30);

    // A GOP before it whose temporal positions are all lower than that of the next I frame.
    const std::vector<TestSample> rest = LoadMovie(mPath).tracks[0].samples;
    Encode(kOpenGops, {.frames = 2});
    Rewrite([&](TestTrack& track, const TestMovie& movie) {
        track.samples.insert(track.samples.end(), rest.begin(), rest.end());
        track.edits[0].duration = 32 * movie.timeScale / 25;
    });
    DecodeReference();
    ExpectEveryFrameInEveryOrder(32);
}

TEST_F(LongGopTest, TheMatrixOfOneBFrameDoesNotLeakIntoAnEarlierOne)
{
    const auto nonIntraMatrix = [](int value) {
        return U32(0x1B5) + U8(0x34) + std::string(64, char(value << 2));
    };
    Encode(kOpenGops, {.frames = 22});
    Rewrite([&](TestTrack& track, const TestMovie&) {
        for (size_t index = 1; index < track.samples.size(); ++index) {
            TestSample& sample = track.samples[index];
            const bool isP = PictureTypeOf(sample) == 2;
            if (isP || index % 3 == 0)
                sample.bytes.insert(sample.bytes.find(kFirstSlice), nonIntraMatrix(isP ? 16 : 40));
        }
    });
    DecodeReference();
    ExpectEveryFrameInEveryOrder(22);
}

TEST_F(LongGopTest, ADamagedFrameTakesOnlyThoseWithItThatDependOnIt)
{
    // The second GOP shows frames 10 to 21 and is stored as 12, 10, 11, 15, 13, 14, 18, 16, 17, 21.
    struct Case
    {
        size_t storageIndex;
        bool nextGopIsClosed;
        std::vector<int32_t> failing;
    };
    const Case cases[] = {{14, false, {13}},
                          {16, false, Frames(16, 23)},
                          {10, false, Frames(10, 23)},
                          {19, true, Frames(19, 21)},
                          {10, true, Frames(10, 21)}};
    const std::function<void(std::string&)> damages[] = {
        [](std::string& bytes) { bytes = Zeros(bytes.size()); },
        [](std::string& bytes) { bytes.resize((bytes.find(kFirstSlice) + bytes.size()) / 2); },
        // A frame of no bytes at all.
        [](std::string& bytes) { bytes.clear(); },
        // A few bytes amiss in the middle of its slices, as a bad sector leaves them.
        [](std::string& bytes) {
            const size_t slices = bytes.find(kFirstSlice) + 8;
            std::fill_n(bytes.begin() + slices + (bytes.size() - slices) / 2, 6, '\0');
        }};

    Encode(kOpenGops + "-vf negate=enable=lt(n\\,22)");
    DecodeReference();
    const TestMovie sound = LoadMovie(mPath);
    for (const Case& test : cases) {
        for (const auto& damage : damages) {
            TestMovie damaged = sound;
            damage(damaged.tracks[0].samples[test.storageIndex].bytes);
            if (test.nextGopIsClosed)
                CloseGop(damaged.tracks[0].samples[22]);
            const Movie movie(*mPlugin, WriteMovie(mPath, damaged));
            SCOPED_TRACE(
                fmt::format("stored at {}, damage {}", test.storageIndex, &damage - damages));
            EXPECT_EQ(ListFailingFrames(movie), test.failing);
            // Asked for ahead, they come at once, marked as failed.
            EXPECT_EQ(ListFailingAhead(movie), test.failing);
        }
    }
}

TEST_F(LongGopTest, AHeaderThatChangesUnderTheReaderGivesNoFrameAnotherOnesPicture)
{
    Encode(kOpenGops, {.frames = 10});
    DecodeReference();
    const Movie movie(*mPlugin, mPath);
    // Frame 1 claims to be frame 2.
    std::string file = ReadFile(mPath);
    file[LoadMovie(mPath).tracks[0].samples[2].offset + 5] ^= 0xC0;
    std::fstream(mPath, std::ios::in | std::ios::out | std::ios::binary) << file;

    TV::VideoFrameRef picture;
    EXPECT_EQ(movie.TryReadFrame(1, movie.ChooseFrameFormat(), picture),
              ImportResult::DecodeFailed);
    EXPECT_TRUE(IsPicture(2, movie.ReadFrame(2, movie.ChooseFrameFormat())));
}

TEST_F(LongGopTest, AShortReadFailsAndIsNotRemembered)
{
    Encode(kOpenGops + "-movflags +faststart", {.frames = 22});
    DecodeReference();
    const Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    const std::string file = ReadFile(mPath);
    std::filesystem::resize_file(mPath, LoadMovie(mPath).tracks[0].samples[19].offset + 20);

    const Solvane::AsyncImporter importer(movie);
    TV::VideoFrameRef picture;
    EXPECT_EQ(movie.TryReadFrame(21, format, picture), ImportResult::DecodeFailed);
    // Its anchors are no longer in flight.
    importer.InitiateRead(18, format);
    EXPECT_TRUE(importer.WaitForFrame(18, format, std::chrono::seconds(20)));

    std::fstream(mPath, std::ios::in | std::ios::out | std::ios::binary) << file;
    EXPECT_TRUE(IsPicture(21, movie.ReadFrame(21, format)));
}

TEST_F(LongGopTest, ARequestThatFailsLeavesThePicturesOfOthersInTheCache)
{
    // The second GOP shows frames 10 to 21; frame 18 builds on 12 and 15, and is stored at 16.
    Encode(kOpenGops + "-movflags +faststart", {.frames = 22});
    DecodeReference();
    const Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    EXPECT_TRUE(IsPicture(15, movie.ReadFrame(15, format)));
    std::filesystem::resize_file(mPath, LoadMovie(mPath).tracks[0].samples[16].offset + 20);

    const Solvane::AsyncImporter importer(movie);
    importer.InitiateRead(18, format);
    vodurav::threads::WaitUntilExecutorsAreIdle();
    for (const int32_t frame : {12, 15, 18}) {
        TV::VideoFrameRef picture;
        ASSERT_EQ(importer.GetFrame(frame, format, picture), ImportResult::Ok) << frame;
        ASSERT_TRUE(picture) << frame;
        EXPECT_EQ(QB::IsFrameFailed(picture), frame == 18) << frame;
        EXPECT_TRUE(frame == 18 || IsPicture(frame, picture)) << frame;
    }
}

TEST_F(LongGopTest, ASmallerHeightIsCroppedAndOtherShapesFail)
{
    Encode(kOpenGops, {96, 72, 5});
    mReference = DecodeVideo(mPath, "-vf crop=96:30:0:0");
    const Movie movie(*mPlugin, mPath);
    const TV::VideoFrameRef cropped = movie.ReadFrame(2, {96, 30, YUV_420_Planar_8u_709});
    EXPECT_EQ(cropped->GetBounds(), (SvRect{0, 0, 96, 30}));
    EXPECT_EQ(cropped->GetPixelAspectRatio(), (zelmediatypes::PixelAspectRatio{30, 96}));
    EXPECT_TRUE(IsPicture(2, cropped));

    DecodeReference();
    EXPECT_TRUE(IsPicture(2, movie.ReadFrame(2, movie.ChooseFrameFormat())));

    TV::VideoFrameRef picture;
    for (const FrameFormat& format : {FrameFormat{48, 72, YUV_420_Planar_8u_709},
                                      {112, 72, YUV_420_Planar_8u_709},
                                      {96, 80, YUV_420_Planar_8u_709},
                                      {96, 72, BGRA_4444_8u},
                                      {96, 72, UYVY_422_8u_709}})
        EXPECT_EQ(movie.TryReadFrame(1, format, picture), ImportResult::DecodeFailed);
    for (const int32_t frame : {5, -2})
        EXPECT_EQ(movie.TryReadFrame(frame, movie.ChooseFrameFormat(), picture),
                  ImportResult::DecodeFailed);
}

TEST_F(LongGopTest, AStreamWhoseChainsAreTooLongIsLeftToTheClientAndTheReportSaysWhere)
{
    struct Case
    {
        std::string options;
        Clip clip;
        std::string gopAndFrame;
    };
    // Each is one reference beyond what a request follows back to its I frame.
    const Case cases[] = {
        {"-g 7", {.frames = 16}, "The GOP at frame 0: frame 6"},
        {"-g 9 -bf 0", {32, 16, 12}, "The GOP at frame 0: frame 6"},
        {"-g 12 -bf 1", {.frames = 14}, "The GOP at frame 12: frame 11"},
        {"-g 18 -bf 2", {.frames = 20}, "The GOP at frame 18: frame 16"},
    };
    Solvane::InstallUsageLogger();
    Trace("Usage", 1);
    for (const Case& refused : cases) {
        Encode(refused.options, refused.clip);
        EXPECT_THROW(Movie(*mPlugin, mPath), std::runtime_error) << refused.options;
        EXPECT_EQ(TakeTraces("reasons_for_fallback_if_any="),
                  std::vector<std::string>{"\"" + refused.gopAndFrame +
                                           " does not decode from a chain of at most 5 anchors "
                                           "back to an I frame\""})
            << refused.options;
    }
}

// Two recordings of one size joined into one track, the second 4:2:2 where the first is 4:2:0 or
// the other way round: the decoder, opened for the first's chroma, gave the second's GOPs in the
// wrong layout (226 steps off ffmpeg). The native reader leaves such a track to the movie client
// and the report names the GOP. libavcodec fills only part of the second's chroma played through,
// as ffmpeg decodes it, and after a seek into the second part it spoils the first's (every frame
// 192-251 steps off read backwards): the client gives the first part's pictures in any order and
// refuses the second's.
TEST_F(LongGopTest, AStreamWhoseChromaChangesIsLeftToTheClientWhichRefusesTheChangedPart)
{
    const std::string coding = "-c:v mpeg2video -q:v 4 -sc_threshold 1e9 -g 3 -bf 1 -flags +cgop ";
    constexpr int32_t kFrames = 12;
    Solvane::InstallUsageLogger();
    Trace("Usage", 1);
    for (const auto& [first, second] : {std::pair{"yuv420p", "yuv422p"}, {"yuv422p", "yuv420p"}}) {
        SCOPED_TRACE(first);
        SetFlag(LobrinClient::kDisabledFlag, "true");
        const std::filesystem::path later = mFolder / "later.mov";
        MakeMovie(mPath, {.frames = kFrames / 2}, coding + "-pix_fmt " + first + " -vtag m2v1");
        MakeMovie(later, {.frames = kFrames / 2}, coding + "-pix_fmt " + second + " -vtag m2v1");
        const TestMovie appended = LoadMovie(later);
        Rewrite([&](TestTrack& track, TestMovie&) {
            for (const TestSample& sample : appended.tracks.at(0).samples)
                track.samples.push_back(sample);
            track.edits.clear();
        });
        EXPECT_THROW(Movie(*mPlugin, mPath), std::runtime_error);
        EXPECT_EQ(TakeTraces("reasons_for_fallback_if_any="),
                  std::vector<std::string>{"\"The GOP at frame 6: the chroma format changes\""});

        SetFlag(LobrinClient::kDisabledFlag, "false");
        const bool isReferenced = std::string_view(first) == "yuv420p";
        DecodeReference(first);
        std::vector<int32_t> forward(kFrames);
        std::iota(forward.begin(), forward.end(), 0);
        std::map<int32_t, std::vector<uint8_t>> firstRead;
        const std::vector<int32_t> backward(forward.rbegin(), forward.rend());
        for (const auto& [order, synchronous] :
             {std::pair{forward, true}, {backward, true}, {forward, false}}) {
            SCOPED_TRACE(order[0]);
            const Solvane::Movie movie(*mPlugin, mPath);
            ASSERT_EQ(movie.GetFrameCount(), kFrames);
            Solvane::FrameStream stream(movie, Solvane::FramePick(order), movie.ChooseFrameFormat(),
                                        {synchronous, std::chrono::seconds(20)});
            std::vector<int32_t> given;
            for (size_t asked = 0; asked < order.size(); ++asked) {
                try {
                    const auto frame = stream.Next();
                    ASSERT_TRUE(frame);
                    given.push_back(frame->number);
                    const std::span<uint8_t> bytes = QB::GetFrameBytes(frame->picture);
                    if (isReferenced) {
                        EXPECT_TRUE(IsPicture(frame->number, frame->picture)) << frame->number;
                    }
                    // Without a reference in the layout offered, every order gives the same.
                    const auto read =
                        firstRead.try_emplace(frame->number, bytes.begin(), bytes.end()).first;
                    EXPECT_TRUE(std::ranges::equal(read->second, bytes)) << frame->number;
                } catch (const Solvane::ImportError&) {}
            }
            std::ranges::sort(given);
            EXPECT_EQ(given, std::vector<int32_t>(forward.begin(), forward.begin() + kFrames / 2));
        }
        TakeTraces("reasons_for_fallback_if_any=");
    }
}

} // namespace
} // namespace Testing
