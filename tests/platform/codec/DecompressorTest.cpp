/*
 * Encodes small clips with ffmpeg, cuts the coded samples out of the movie, decodes them through
 * Decoding and measures how far the pictures lie from ffmpeg's own decoding of the same movie. The
 * fixture's one movie path links the two halves: Encode overwrites it and DifferenceFromFfmpeg
 * reads whatever was written last, so a comparison has to run before the next clip is encoded.
 * Damaged or mismatched samples are expected to give an empty string. Most tests reuse one
 * decompressor across good and bad samples, so that leftover state would show up as a wrong
 * picture.
 */
#include "platform/codec/DNxHD.h"
#include "tests/platform/codec/Decoding.h"
#include "tests/platform/pixels/Reference.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/TestMovie.h"

namespace Testing {
namespace {

using enum SvPixelFormat;

class Decompressors : public testing::Test
{
protected:
    // Returns one string per video packet, in the order probed, sliced from the file by offset and
    // size, so the samples carry nothing of the container around them. The movie stays at mPath to
    // serve as the reference.
    std::vector<std::string> Encode(const Clip& clip, const std::string& options)
    {
        const std::string file = ReadFile(MakeMovie(mPath, clip, options));
        std::vector<std::string> samples;
        for (const Packet& packet : ProbePackets(mPath, "v"))
            samples.push_back(file.substr(packet.offset, packet.size));
        return samples;
    }

    // Frames must be joined in the movie's order, since they are compared with the reference as
    // one string. Callers end a non-empty filters with a comma, so that more filters can follow
    // it.
    double DifferenceFromFfmpeg(const std::string& frames, const Decoding& decoding, size_t pixels,
                                const std::string& filters = "")
    {
        const PWPixelFormat format = decoding.PWFormat();
        // DNxHD counts as 709 whatever the output format says, which matters for cases that decode
        // it to RGB.
        const bool is709 = (format & kPW709) || decoding.codec == Varnel::kCodecDNxHD;
        return LargestDifference(frames, ReferenceFrames(mPath, format, pixels, is709, filters),
                                 format);
    }

    ScratchFolder mFolder;
    // Initialised from mFolder, so it has to be declared after it.
    const std::filesystem::path mPath = mFolder / "movie.mov";
};

struct Case
{
    const char* name;
    FourCC codec;
    std::string options;
    SvPixelFormat format;
    // Zero, the default, demands an exact match with ffmpeg.
    double tolerance = 0; ///< in steps of 8 bits
    // Neither side is a multiple of 16: 262 is 16 * 16 + 6 and 122 is 7 * 16 + 10, so blocks at
    // the right and bottom edges are only partly shown.
    Clip clip = {.width = 262, .height = 122, .frames = 2};
};

// PrintToStringParamName builds the test names from this, so each name must be unique and made
// only of letters, digits and underscores.
void PrintTo(const Case& test, std::ostream* out)
{
    *out << test.name;
}

// Both sides are odd, so formats that share chroma between neighbouring pixels end on an
// incomplete group.
const Clip kOdd = {.width = 97, .height = 61, .frames = 2, .alpha = true};
const Clip kAlpha = {.width = 112, .height = 64, .frames = 2, .alpha = true};
// The strings here must stay above kCases, which copies them during static initialisation; within
// one source file that runs from top to bottom.
const std::string kProRes = "-c:v prores_ks -profile:v ";
const std::string kDNxHR = "-c:v dnxhd -profile:v dnxhr_";

const Case kCases[] = {
    {"ProResHQ", MakeFourCC("apch"), kProRes + "3", V210_422_10u_601},
    {"ProResFields", MakeFourCC("apcn"), kProRes + "2 -flags +ildct", UYVY_422_8u_601, 1},
    {"ProResToRgb", MakeFourCC("apco"), kProRes + "0", BGRX_4444_8u},
    {"ProRes4444", MakeFourCC("ap4h"), kProRes + "4 -pix_fmt yuva444p10le", VUYA_4444_32f, 0.01,
     kOdd},
    // Some 450 slices, which decode in bands of several on the band threads.
    {"ProRes4444Large",
     MakeFourCC("ap4h"),
     kProRes + "4 -pix_fmt yuva444p10le",
     VUYA_4444_32f,
     0.01,
     {.width = 1282, .height = 722, .frames = 2, .alpha = true}},
    {"ProResXQ", MakeFourCC("ap4x"), kProRes + "5 -pix_fmt yuva444p10le", VUYA_4444_8u, 1, kAlpha},
    {"DNxHRLB", Varnel::kCodecDNxHD, kDNxHR + "lb -pix_fmt yuv422p", UYVY_422_8u_709},
    {"DNxHRHQX", Varnel::kCodecDNxHD, kDNxHR + "hqx -pix_fmt yuv422p10le", V210_422_10u_709},
    {"DNxHRRgb", Varnel::kCodecDNxHD, kDNxHR + "444 -pix_fmt gbrp10le", RGB_444_10u},
    {"DNxHR444", Varnel::kCodecDNxHD, kDNxHR + "444 -pix_fmt yuv444p10le", RGB_444_10u},
    {"Jpeg422", MakeFourCC("jpeg"), "-c:v mjpeg -pix_fmt yuvj422p", VUYX_4444_8u, 1},
    {"Jpeg420", MakeFourCC("jpeg"), "-c:v mjpeg -pix_fmt yuvj420p", VUYX_4444_8u, 2, kOdd},
    {"PngAlpha", MakeFourCC("png "), "-c:v png -pix_fmt rgba", BGRA_4444_8u, 0, kOdd},
    {"PngPalette", MakeFourCC("png "), "-c:v png -pix_fmt pal8", BGRA_4444_8u, 0, kOdd},
    {"PngGrey", MakeFourCC("png "), "-c:v png -pix_fmt gray", BGRA_4444_8u, 0, kOdd},
    {"Animation24", Varnel::kCodecAnimation, "-c:v qtrle -g 1 -pix_fmt rgb24", ARGB_4444_8u, 0,
     kOdd},
    {"Animation32", Varnel::kCodecAnimation, "-c:v qtrle -g 1 -pix_fmt argb", ARGB_4444_8u, 0,
     kOdd},
    {"CineForm422",
     MakeFourCC("CFHD"),
     "-c:v cfhd -pix_fmt yuv422p10le",
     V210_422_10u_601,
     0,
     {.width = 112, .height = 60, .frames = 2}},
    {"CineFormAlpha", MakeFourCC("CFHD"), "-c:v cfhd -pix_fmt gbrap12le", BGRA_4444_32f, 1.1,
     kAlpha},
    {"Jpeg2000", Varnel::kCodecMotionJPEG2000, "-c:v jpeg2000 -pix_fmt rgb24", BGRA_4444_8u},
};

class EachCodec : public Decompressors, public testing::WithParamInterface<Case>
{};

// The second sample is decoded first, then a cut one, then zeros, and only then the first, all by
// one decompressor. A match at the end shows that neither the order nor the two failures disturbed
// it.
TEST_P(EachCodec, AgreesWithFfmpegInAnyOrderAndFailsOnACutFrameAlone)
{
    const Case& test = GetParam();
    const std::vector<std::string> samples = Encode(test.clip, test.options);
    Decoding decoding{test.codec, test.format, test.clip.width, test.clip.height};
    // Set for every codec, and before the first Decode, because the parameters are read when the
    // decompressor is made. Of the cases, only Animation32 has options ending in argb and gets 32.
    decoding.parameters.SetValue(Varnel::kDecoderParameter_VideoBitDepth,
                                 int16_t(test.options.ends_with("argb") ? 32 : 24));

    const std::string second = decoding.Decode(samples.at(1));
    EXPECT_TRUE(decoding.Decode(samples[0].substr(0, samples[0].size() / 8)).empty());
    EXPECT_TRUE(decoding.Decode(Zeros(samples[0].size())).empty());
    // The first picture goes in front again here, because the reference holds the frames in movie
    // order.
    EXPECT_LE(DifferenceFromFfmpeg(decoding.Decode(samples[0]) + second, decoding,
                                   size_t{1} * test.clip.width * test.clip.height),
              test.tolerance);
}

INSTANTIATE_TEST_SUITE_P(, EachCodec, testing::ValuesIn(kCases), testing::PrintToStringParamName());

// One decompressor, initialised at 192 by 104, decodes the same sample at full, half, quarter and
// eighth size. Both sides divide evenly by 8, giving 24 by 13 at the smallest, so no rounding of
// sizes enters the comparison.
TEST_F(Decompressors, ProResIsTurnedAndShrunk)
{
    const auto samples = Encode({.width = 192, .height = 104, .frames = 1}, kProRes + "3");
    Decoding decoding{MakeFourCC("apch"), V210_422_10u_601, 192, 104};
    decoding.parameters.SetValue(Varnel::kDecoderParameter_RotateFrame180Degrees, true);
    for (const int side : {1, 2, 4, 8}) {
        const int width = 192 / side;
        const int height = 104 / side;
        // The reference is flipped both ways, which equals a turn by 180 degrees, and then
        // averaged down by area. Full size must match exactly; the shrunk sizes may round
        // differently by half a step.
        EXPECT_LE(
            DifferenceFromFfmpeg(decoding.Decode(samples[0], width, height), decoding, 0,
                                 fmt::format("hflip,vflip,scale={}:{}:flags=area,", width, height)),
            side == 1 ? 0 : 0.5)
            << side;
    }
}

TEST_F(Decompressors, ImxLosesItsTopLines)
{
    // The lines dropped are coded minus shown: 608 - 576 = 32 and 512 - 486 = 26. The crop filter
    // starts that far down, so the picture kept is the bottom part.
    for (const auto& [coded, shown] : {std::pair(608, 576), std::pair(512, 486)}) {
        const auto samples = Encode(
            {720, coded, 2}, "-c:v mpeg2video -g 1 -pix_fmt yuv422p -flags +ildct+low_delay");
        Decoding decoding{Varnel::kCodecIMX, YUYV_422_8u_601, 720, shown};
        // Files wrap each frame in a key and a length, and pad it.
        const std::string key = U64(0x060E2B3401020101) + U64(0x0D01030105010100);
        // The low three bytes of the length hold the sample's size, which must stay below 1 << 24
        // to leave the 0x83 byte intact. The 999 zeros are not counted in it, so the decoder has
        // to stop at the length.
        const std::string second =
            decoding.Decode(key + U32(0x83000000 | samples[1].size()) + samples[1] + Zeros(999));
        EXPECT_TRUE(decoding.Decode(samples[0].substr(0, samples[0].size() / 2)).empty());
        // Here the first sample goes in without key and length, so both the bare and the wrapped
        // form must decode, and exactly.
        EXPECT_EQ(DifferenceFromFfmpeg(decoding.Decode(samples[0]) + second, decoding, 0,
                                       fmt::format("crop=720:{}:0:{},", shown, coded - shown)),
                  0);
    }
}

TEST_F(Decompressors, ThinDNxHDIsStretchedButOtherSizesFail)
{
    // The coded picture is 1440 wide and the decoder is set up for 1920, so each line is stretched
    // by 4/3 while the height stays the same.
    const auto samples = Encode({1440, 1080, 1}, "-c:v dnxhd -b:v 63M -pix_fmt yuv422p");
    Decoding decoding{Varnel::kCodecDNxHD, UYVY_422_8u_709, 1920, 1080, 1259};
    EXPECT_LE(DifferenceFromFfmpeg(decoding.Decode(samples[0]), decoding, 0, "scale=1920:1080,"),
              1);
    // The same sample must fail in a decoder set up for 1280 by 720 instead of being scaled to
    // fit.
    EXPECT_TRUE(
        (Decoding{Varnel::kCodecDNxHD, UYVY_422_8u_709, 1280, 720}.Decode(samples[0]).empty()));
}

// A track of DNxHR of 8 and of 10 bits, read out of order, hands one decompressor frames of both
// depths: libavcodec's decoder gave the first 8-bit picture after 10-bit ones up to 30 steps off.
// Each picture is ffmpeg's of its own stream, whatever the decompressor decoded before.
TEST_F(Decompressors, DNxHRKeepsEachPictureWhereItsDepthChanges)
{
    const Clip clip = {.width = 262, .height = 122, .frames = 1};
    const std::vector<std::string> deep = Encode(clip, kDNxHR + "hqx -pix_fmt yuv422p10le");
    // Encoded last on purpose: the comparisons below read the movie at mPath, which now holds the
    // 8-bit stream.
    const std::vector<std::string> shallow = Encode(clip, kDNxHR + "sq -pix_fmt yuv422p");
    const size_t pixels = size_t{1} * clip.width * clip.height;
    Decoding decoding{Varnel::kCodecDNxHD, UYVY_422_8u_709, clip.width, clip.height};
    ASSERT_FALSE(decoding.Decode(deep.at(0)).empty());
    EXPECT_LE(DifferenceFromFfmpeg(decoding.Decode(shallow.at(0)), decoding, pixels), 0);
    // Two 10-bit pictures in a row and then two 8-bit ones: the switch is tried again after a
    // longer run, and the picture following the switch is checked too.
    ASSERT_FALSE(decoding.Decode(deep.at(0)).empty());
    ASSERT_FALSE(decoding.Decode(deep.at(0)).empty());
    EXPECT_LE(DifferenceFromFfmpeg(decoding.Decode(shallow.at(0)), decoding, pixels), 0);
    EXPECT_LE(DifferenceFromFfmpeg(decoding.Decode(shallow.at(0)), decoding, pixels), 0);
}

TEST_F(Decompressors, DNxHDWhoseMacroblockRowsStopShortOfThePictureFails)
{
    // The rows of macroblocks that a coding unit codes, in its header; each field has its own.
    constexpr size_t kRowsAt = 0x16c;
    // Takes the frame by value and overwrites two bytes in place, so the original stays usable and
    // the length does not change. The unit is the byte offset at which a coding unit starts.
    const auto withRows = [](std::string frame, size_t unit, int rows) {
        frame.replace(unit + kRowsAt, 2, BigEndian(uint64_t(rows), 2));
        return frame;
    };
    const std::string progressive = Encode({256, 120, 1}, kDNxHR + "hq -pix_fmt yuv422p")[0];
    Decoding small{Varnel::kCodecDNxHD, UYVY_422_8u_709, 256, 120, 1272};
    EXPECT_FALSE(small.Decode(progressive).empty());
    // 120 lines need 8 rows of 16, as 7 rows cover only 112. Writing 8 must still decode, which
    // shows that patching the header does not itself cause the failures that follow.
    EXPECT_FALSE(small.Decode(withRows(progressive, 0, 8)).empty());
    EXPECT_TRUE(small.Decode(withRows(progressive, 0, 7)).empty());
    EXPECT_TRUE(small.Decode(withRows(progressive, 0, 1)).empty());

    const std::string fields =
        Encode({1920, 1080, 1}, "-c:v dnxhd -b:v 120M -flags +ildct -pix_fmt yuv422p")[0];
    Decoding large{Varnel::kCodecDNxHD, UYVY_422_8u_709, 1920, 1080, 1242};
    EXPECT_FALSE(large.Decode(fields).empty());
    EXPECT_TRUE(large.Decode(withRows(fields, 0, 20)).empty());
    // The second field's unit is taken to start halfway through the frame. A field has 540 lines
    // and needs 34 rows, while 20 cover 320, so a shortfall in either field alone must fail the
    // whole frame.
    EXPECT_TRUE(large.Decode(withRows(fields, fields.size() / 2, 20)).empty());
}

TEST_F(Decompressors, DNxHDTakesAlphaFromEachKindOfPlane)
{
    constexpr int kWidth = 256;
    constexpr int kHeight = 120;
    // Rises by 1 per pixel and by 3 per row, so a plane read with a shifted row or column shows
    // up. Pixel 257, at column 1 of row 1, gets 1 + 3 = 4.
    const auto ramp = [](int i) { return (i % kWidth + 3 * (i / kWidth)) % 256; };
    std::string eightBits, tenBits;
    uint64_t four = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        eightBits += static_cast<char>(ramp(i));
        // Scales 8 bits to 10, so 255 becomes 1023 and 128 becomes 513, and shifts the value in
        // below the earlier ones.
        four = four << 10 | ramp(i) * 1023 / 255;
        // Four values of 10 bits fill exactly 5 bytes, written after every fourth pixel. Older
        // bits still in the upper part of the word are left out, and the pixel count divides by 4,
        // so no value is lost at the end.
        tenBits += i % 4 == 3 ? BigEndian(four, 5) : "";
    }
    // The decoding is passed by value, so each call makes its own decompressor, which sees the
    // frame first without and then with the plane. A failed ASSERT leaves only this lambda, and
    // the later calls still run.
    const auto expectAlpha = [&](Decoding decoding, const std::string& frame,
                                 const std::string& plane, const std::string& expected) {
        const std::string opaque = decoding.Decode(frame);
        const std::string pixels = decoding.Decode(frame + plane);
        ASSERT_EQ(pixels.size(), opaque.size());
        // Brings both formats to a scale of 0 to 255: bytes are read as they are, floats are
        // multiplied by 255.
        const auto value = [&](const std::string& bytes, size_t i) {
            return decoding.format == VUYA_4444_8u_709 ? uint8_t(bytes.at(i))
                                                       : 255 * ValueAt<float>(bytes, i);
        };
        // Four values per pixel with alpha last; indexing by 4 * i needs rows without padding.
        // Alpha must follow the plane, be opaque without one, and leave the value at index 1
        // untouched.
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_NEAR(value(pixels, 4 * i + 3), uint8_t(expected[i]), 1.01) << i;
            ASSERT_NEAR(value(opaque, 4 * i + 3), 255, 0.01) << i;
            ASSERT_EQ(value(pixels, 4 * i + 1), value(opaque, 4 * i + 1)) << i;
        }
    };

    const Clip clip = {kWidth, kHeight, 1};
    const std::string frame = Encode(clip, kDNxHR + "hq -pix_fmt yuv422p")[0];
    expectAlpha({Varnel::kCodecDNxHD, VUYA_4444_8u_709, kWidth, kHeight, 1272}, frame,
                eightBits + Zeros(4), eightBits);
    // Here the plane is itself a coded frame, the same one as the picture, so the alpha expected
    // is that movie decoded to grey. This has to come before the next Encode replaces the movie.
    expectAlpha({Varnel::kCodecDNxHD, VUYA_4444_8u_709, kWidth, kHeight, 1272}, frame, frame,
                DecodeVideo(mPath, "-pix_fmt gray"));
    expectAlpha({Varnel::kCodecDNxHD, VUYA_4444_32f_709, kWidth, kHeight, 1271},
                Encode(clip, kDNxHR + "hqx -pix_fmt yuv422p10le")[0], tenBits, eightBits);
}

/// The NAL units of a stream with start codes.
std::vector<std::string> UnitsOf(const std::string& stream)
{
    // The three bytes 0, 0, 1. Where a start code has a fourth, leading zero, that zero lands at
    // the end of the unit before it and is trimmed below.
    const std::string startCode = BigEndian(1, 3);
    std::vector<std::string> units;
    for (size_t at = stream.find(startCode); at != stream.npos;) {
        const size_t next = stream.find(startCode, at + 3);
        // For the last unit next is npos, so the count is huge and substr stops at the end of the
        // stream; the loop then ends.
        const std::string unit = stream.substr(at + 3, next - (at + 3));
        // An H.264 unit does not end in a zero byte, so only padding goes. For a unit of nothing
        // but zeros, npos + 1 wraps to 0 and leaves an empty string.
        units.push_back(unit.substr(0, unit.find_last_not_of('\0') + 1));
        at = next;
    }
    return units;
}

// Decodes one picture with its parameter sets in the stream, in the codec data, and named only by
// a table index.
TEST_F(Decompressors, AvcIntraFindsItsParameterSetsAnywhere)
{
    const std::tuple<Clip, std::string, const char*, int32_t> cases[] = {
        {{1280, 720, 1, "50"}, "100 -pix_fmt yuv422p10le", "ai1q", 13},
        {{1920, 1080, 1}, "100 -pix_fmt yuv422p10le -flags +ildct -top 1", "ai15", 17},
        {{1440, 1080, 1}, "50 -pix_fmt yuv420p10le", "ai52", 9},
    };
    for (const auto& [clip, options, codec, tableIndex] : cases) {
        SCOPED_TRACE(options);
        const std::string stream =
            ReadFile(MakeMovie(mPath, clip, "-f h264 -c:v libx264 -avcintra-class " + options));
        std::string bare, counted, sets;
        for (const std::string& unit : UnitsOf(stream)) {
            // The low five bits of a unit's first byte give its type; 7 and 8 are the sequence and
            // picture parameter sets. Each is stored with a count of one and a 16-bit length,
            // which fits avcC while there is one of each, in that order.
            if (const int type = unit.at(0) & 0x1F; type == 7 || type == 8) {
                sets += U8(1) + U16(unit.size()) + unit;
            } else {
                // Neither form keeps the parameter sets: bare puts a start code before each unit,
                // counted a 32-bit length.
                bare += U32(1) + unit;
                counted += U32(unit.size()) + unit;
            }
        }

        Decoding inStream{Varnel::kCodecAVCIntra, V210_422_10u_709, clip.width, clip.height};
        // Copied before anything is decoded, while the decompressor is still null, so each copy
        // makes its own from its own settings.
        Decoding inDescription = inStream;
        Decoding inTable = inStream;
        inDescription.codecData = Atom("avcC", U32(0x017A1029) + U8(0xFF) + sets);
        inTable.parameters.SetValue(Varnel::kDecoderParameter_MainConceptSPSTableIndex, tableIndex);
        const std::string picture = inStream.Decode(stream);
        // Has to run before WriteMovie below replaces the reference at mPath.
        EXPECT_LE(DifferenceFromFfmpeg(picture, inStream, 0), 0.5);
        // Compared with the first picture exactly, not within a tolerance; the 64 zeros after the
        // last unit must be ignored.
        EXPECT_TRUE(inDescription.Decode(counted + Zeros(64)) == picture);

        // Wraps the bare units in a movie, so that ffmpeg too has to decode them without parameter
        // sets in the stream.
        TestMovie movie{.tracks = {VideoTrack(codec, clip.width, clip.height, {bare})}};
        const std::string fields = Atom("fiel", U16(options.ends_with("-top 1") ? 0x201 : 0x100));
        movie.tracks[0].descriptions = {
            VideoDescription(codec, clip.width, clip.height, 24, fields)};
        WriteMovie(mPath, movie);
        // A damaged frame comes first: it must leave no trace in the next.
        EXPECT_TRUE(inTable.Decode(bare.substr(0, 9000)).empty());
        EXPECT_LE(DifferenceFromFfmpeg(inTable.Decode(bare), inTable, 0, "setrange=tv,"), 0.5);
    }
}

TEST_F(Decompressors, AnAsynchronousFailureReachesTheCompletionWithAMarkedFrame)
{
    const std::string sample = Encode({.frames = 1}, "-c:v png")[0];
    Decoding decoding{MakeFourCC("png "), BGRA_4444_8u, 96, 64};
    // The whole sample must succeed and its first 40 bytes must fail, on the same decompressor.
    for (const size_t size : {sample.size(), size_t{40}}) {
        const QB::OwnedSvPix pix = decoding.MakeFrame(96, 64);
        std::vector<bool> failures;
        const auto completion = [&](Varnel::DecodeResult result, SvPix frame) {
            EXPECT_EQ(QB::IsFrameFailed(QB::GetVideoFrameFromSvPix(frame)), result != 0);
            failures.push_back(result != 0);
        };
        // The call itself returns 0 both times; a failed decode is reported only through the
        // completion.
        EXPECT_EQ(decoding.Decompressor().DecompressPixelsAsync(completion, &kPixSuite,
                                                                DataOf(sample), size, 96, 64,
                                                                decoding.Format(), pix.Get()),
                  0);
        // Checked without waiting, so the completion must have run exactly once by the time the
        // call returns.
        EXPECT_EQ(failures, std::vector{size < sample.size()});
    }
    // The frame is 8 lines high while the call claims 64, so the decoder has to look at the
    // frame's real bounds.
    EXPECT_EQ(decoding.DecodeInto(decoding.MakeFrame(96, 8).Get(), sample, 96, 64),
              Varnel::kUnusableDestination);
    // Decode reuses the decompressor that was shut down, so this checks that it refuses work
    // instead of decoding.
    decoding.Decompressor().Shutdown();
    EXPECT_TRUE(decoding.Decode(sample).empty());
}

} // namespace
} // namespace Testing
