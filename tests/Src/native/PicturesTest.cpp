// Every codec of the native road, from the file to the host's output. Reference: ffmpeg.
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/FrameFormats.h"
#include "tests/Src/native/NativeTest.h"
#include "tests/platform/pixels/Reference.h"
#include "tests/support/Tools.h"

#include <fmt/ranges.h>

namespace Testing {
namespace {

using enum SvPixelFormat;

// One movie to make with ffmpeg and what the importer must say of it. A tolerance of 0 asks for
// exactly ffmpeg's values in the first format; the other formats that are compared get 1 step.
struct Case
{
    // Becomes the last part of the test's name through PrintTo, so it must be unique and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::string options;
    // Every format the movie offers, in order and separated by one space. The list is compared as
    // a whole, so a name that ends in a space, such as "@le ", keeps it even at the end of the
    // string.
    std::string formats;
    double tolerance = 0; ///< Of the first format, in steps of 8 bits.
    // The default sides are even, as subsampled chroma likes them, but no multiples of 4, 8 or 16,
    // so the right and bottom edges cut through coding blocks. Nor is 262 a multiple of the 6
    // pixels that v210 packs together.
    Clip clip = {.width = 262, .height = 122, .frames = 3};
    // Applied to ffmpeg's side only, to bring its picture to what the importer delivers: the Imx
    // case drops the first 32 of 608 lines and so compares 576. A filter that isn't empty ends in
    // a comma, since more of the chain follows it.
    std::string filters = "";
    /// ffmpeg's name of the matrix that the movie names, where the first format names none.
    const char* matrix = nullptr;
};

// GoogleTest finds this by argument-dependent lookup, and PrintToStringParamName makes the test's
// name of it, so it must write the name and nothing else.
void PrintTo(const Case& test, std::ostream* out)
{
    *out << test.name;
}

// Odd sides suit only the cases whose chroma is not subsampled, here RGB and 4:4:4.
const Clip kOdd = {.width = 97, .height = 61, .frames = 3};
const Clip kOddAlpha = {.width = 97, .height = 61, .frames = 3, .alpha = true};
// Two lines more than the 576 of standard definition. Yuv8 and Yuv8At709 differ in nothing but the
// clip, and this one turns the expected layout from "uyvy" into "uyv7", that of BT.709.
const Clip kTall = {.width = 98, .height = 578, .frames = 3};
// This prefix and the two below stop right before a value, so what a case appends must begin with
// it and without a space: "3" here, "hqx" for DNxHR, "yuv411p" for DV.
const std::string kProRes = "-c:v prores_ks -profile:v ";
const std::string kDNxHR = "-c:v dnxhd -profile:v dnxhr_";
const std::string kDV = "-c:v dvvideo -pix_fmt ";
/// The movie's 'colr' atom names the matrix that follows.
const std::string kTaggedAs = " -movflags +write_colr -colorspace ";

// Gives an ffmpeg filter that stretches 10-bit RGB from video range to the full one, for the r210
// case. Level 64 becomes 0, 502 becomes 438 * 1024 / 876 = 512, and 940 would become 1024 and is
// clipped to 1023; levels under 64 are clipped to 0.
std::string ExpandVideoRange()
{
    std::string filter = "geq=interpolation=nearest";
    // The letter serves twice in each part: as the option that sets the channel's formula and as
    // the function in it that reads that same channel at (X,Y).
    for (const char channel : {'r', 'g', 'b'})
        filter += fmt::format(":{0}='clip(trunc(({0}(X,Y)-64)*1024/876),0,1023)'", channel);
    return filter + ",";
}

// The fields are name, options, formats, tolerance, clip, filters and matrix; a clip's are width,
// height, frames and, where given, the frame rate. A case needs a matrix when its YUV picture
// comes out as RGB first, because the test can then not tell the matrix from the first format.
const Case kCases[] = {
    {"ProResHQ", kProRes + "3", "v210 uyvy bgrx @pch"},
    {"ProRes709", kProRes + "1", "v211 uyv7 bgrx @pcs", 0, kTall},
    {"ProRes4444", kProRes + "4 -pix_fmt yuva444p10le", "VUya vuya bgra @p4h", 0.01, kOddAlpha},
    {"DNxHD", "-c:v dnxhd -b:v 60M -pix_fmt yuv422p", "uyv7 @Vdn", 0, {1280, 720, 2}},
    {"DNxHDThin",
     "-c:v dnxhd -b:v 63M -pix_fmt yuv422p -aspect 16:9",
     "uyv7 @Vdn",
     1,
     {1440, 1080, 1},
     "scale=1920:1080,"},
    // DNxHD names no matrix, and its pictures are BT.709 unless the movie's 'colr' atom names
    // another: BT.601 has layouts of its own, BT.2020 none, and is converted.
    {"DNxHDTaggedBT601",
     "-c:v dnxhd -b:v 60M -pix_fmt yuv422p" + kTaggedAs + "bt470bg",
     "uyvy @Vdn",
     0,
     {1280, 720, 2}},
    {"DNxHRTaggedSMPTE170M", kDNxHR + "hqx -pix_fmt yuv422p10le" + kTaggedAs + "smpte170m",
     "v210 @Vdh"},
    {"DNxHDTaggedBT2020",
     "-c:v dnxhd -b:v 60M -pix_fmt yuv422p" + kTaggedAs + "bt2020nc",
     "bgrx @Vdn",
     1,
     {1280, 720, 2},
     "",
     "bt2020"},
    // Float RGB holds the levels of the formulas, where ffmpeg's scaler is 0.4% dark: up to a step
    // at white, beside its interpolation of chroma.
    {"DNxHRTaggedBT2020",
     kDNxHR + "hqx -pix_fmt yuv422p10le" + kTaggedAs + "bt2020nc",
     "BGrx @Vdh",
     1.1,
     {262, 122, 3},
     "",
     "bt2020"},
    // DNxHD does not say its range; the movie's 'ACLR' atom does, and full range is converted
    // as such, into RGB, since the YUV layouts are of video range.
    {"DNxHRFullRange",
     kDNxHR + "hq -pix_fmt yuv422p -color_range pc",
     "bgrx @Vdh",
     1,
     {1280, 720, 2},
     "",
     "bt709"},
    {"DNxHRFullRangeTaggedBT601",
     kDNxHR + "hqx -pix_fmt yuv422p10le -color_range pc" + kTaggedAs + "smpte170m",
     "BGrx @Vdh",
     1,
     {262, 122, 3},
     "",
     "bt601"},
    // A ProRes frame's header that names no matrix leaves it to the movie's.
    {"ProResUnnamedTaggedBT601",
     kProRes + "3" + kTaggedAs + "bt470bg -bsf:v prores_metadata=colorspace=unknown",
     "v210 uyvy bgrx @pch",
     0,
     {1280, 720, 2}},
    {"DNxHRAt1440", kDNxHR + "lb -pix_fmt yuv422p", "uyv7 @Vdh", 0, {1440, 120, 2}},
    {"DNxHRHQX", kDNxHR + "hqx -pix_fmt yuv422p10le", "v211 @Vdh"},
    {"DNxHRRgb", kDNxHR + "444 -pix_fmt gbrp10le", "RGB1 @Vdh"},
    {"Jpeg", "-c:v mjpeg -pix_fmt yuvj422p", "vuyx", 1},
    {"Png", "-c:v png -pix_fmt rgba", "bgra", 0, kOddAlpha},
    {"Animation24", "-c:v qtrle -g 1 -pix_fmt rgb24", "argb @le ", 0, kOdd},
    {"Animation32", "-c:v qtrle -g 1 -pix_fmt argb", "argb @le ", 0, kOddAlpha},
    {"CineForm", "-c:v cfhd -pix_fmt yuv422p10le", "v210 uyvy bgrx", 0, {112, 64, 3}},
    {"CineFormTaggedBT709",
     "-c:v cfhd -pix_fmt yuv422p10le" + kTaggedAs + "bt709",
     "v211 uyv7 bgrx",
     0,
     {112, 64, 3}},
    {"CineFormTaggedBT2020",
     "-c:v cfhd -pix_fmt yuv422p10le" + kTaggedAs + "bt2020nc",
     "BGrx bgrx",
     1.1,
     {112, 64, 3},
     "",
     "bt2020"},
    {"AvcIntra",
     "-c:v libx264 -avcintra-class 100 -pix_fmt yuv422p10le -tag:v ai1q",
     "v211 @AVC",
     0,
     {1280, 720, 2, "50"},
     "setrange=tv,"},
    {"Imx",
     "-c:v mpeg2video -g 1 -pix_fmt yuv422p -flags +ildct+low_delay -tag:v mx5p",
     "yuy2",
     0,
     {720, 608, 2},
     "crop=720:576:0:32,"},
    {"Raw24", "-c:v rawvideo -pix_fmt rgb24", "bgra", 0, kOdd},
    {"Raw32", "-c:v rawvideo -pix_fmt argb", "bgra", 0, kOddAlpha},
    {"Yuv8", "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy", "uyvy"},
    {"Yuv8At709", "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy", "uyv7", 0, kTall},
    {"Yuv10", "-c:v v210", "v210"},
    {"Yuv10At709", "-c:v v210", "v211", 0, kTall},
    {"R10k", "-c:v r10k", "RGB1", 0, kOdd},
    {"r210", "-c:v r210", "RGB1", 0, kOdd, ExpandVideoRange()},
    {"DV525", kDV + "yuv411p", "dvn2", 0, {720, 480, 10, "30000/1001"}},
    {"DV625", kDV + "yuv420p", "dvp2", 0, {720, 576, 2}},
    {"DV50", kDV + "yuv422p", "dvp5", 0, {720, 576, 5}},
    {"DVCPROHD1080", kDV + "yuv422p", "dvn1", 0, {1280, 1080, 3, "30000/1001"}},
    {"DVCPROHD720", kDV + "yuv422p", "dvp7", 0, {960, 720, 2, "50"}},
};

// The mean distance of two strings byte by byte. The casts keep bytes from 0x80 up from counting
// as negative where char is signed, and the subtraction is done in int, so it can't wrap. An empty
// first string gives 0/0, a NaN, which fails any EXPECT_LT.
double MeanDifference(std::string_view a, std::string_view b)
{
    // An EXPECT, because ASSERT can't be used in a function that returns a value; the loop
    // therefore stops at the shorter string.
    EXPECT_EQ(a.size(), b.size());
    double sum = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        sum += std::abs(uint8_t(a[i]) - uint8_t(b[i]));
    return sum / double(a.size());
}

// Compares what the command line tool writes for the movie at mPath with what ffmpeg decodes from
// the same file. Each test must have made that movie first.
class EachFormat : public NativeTest, public testing::WithParamInterface<Case>
{
protected:
    // Runs the tool on mPath and gives its output; with "-o", "-" among the arguments that is the
    // frames themselves, one after the other.
    std::string Solvane(std::vector<std::string> arguments) const
    {
        // The program, its subcommand and the movie go in front, so that callers pass only the
        // options that follow them.
        arguments.insert(arguments.begin(),
                         {BinFolder() / "solvane", "--no-fallback", "frames", mPath});
        return ToolOutput(arguments);
    }

    void ExpectFramesOfFfmpeg(const std::string& frames, const FrameFormat& format,
                              std::string_view matrix, double tolerance) const
    {
        const auto pixels = TV::SDKToBEPixelFormat(format.pixelFormat);
        // A compressed format that gets this far holds the samples as the file has them, so ffmpeg
        // only copies the stream, and every byte must match; matrix and tolerance play no part.
        if (pixels.IsCompressed()) {
            EXPECT_TRUE(frames == DecodeVideo(mPath, "-c:v copy"));
            return;
        }
        const PWPixelFormat layout = QB::BEPixelFormatToPWPixelFormat(pixels);
        const std::string expected = ReferenceFramesByMatrix(
            mPath, layout, size_t(format.width * format.height), matrix, GetParam().filters);
        // The largest difference counts here, not the mean, so a single wrong sample is enough to
        // fail.
        EXPECT_LE(LargestDifference(frames, expected, layout), tolerance);
    }

    /// Chroma may be interpolated in another way, but a wrong matrix or range is off by far more.
    void ExpectPngOfFfmpeg(std::string_view matrix) const
    {
        // Only frame 0 is written, hence the trim to one frame in the reference below.
        Solvane({"--pick", "0", "-o", mFolder / "frame.png"});
        const std::string expected = ReferenceFramesByMatrix(
            mPath, kPWFormat_BGRA_8u, 0, matrix, "trim=end_frame=1," + GetParam().filters);
        // A mean, since single pixels at the edges of colours may differ by more than a step when
        // chroma is interpolated otherwise.
        EXPECT_LT(MeanDifference(DecodeVideo(mFolder / "frame.png", "-pix_fmt bgra"), expected), 1);
    }
};

// Each format is compared with ffmpeg once, through the tool. The tool's frames then serve as the
// expected ones for asynchronous and synchronous reads, which must match them exactly even where
// ffmpeg is allowed a tolerance.
TEST_P(EachFormat, AgreesWithFfmpegHoweverItIsAskedFor)
{
    const Case& test = GetParam();
    MakeMovie(mPath, test.clip, test.options);
    const Movie movie(mPlugin, mPath);
    ASSERT_EQ(movie.GetFrameCount(), test.clip.frames);
    EXPECT_EQ(movie.GetInfo().alpha == AlphaCode::Straight, test.clip.alpha);

    const std::vector<SvPixelFormat> formats = movie.GetPixelFormats();
    std::vector<std::string> names;
    std::ranges::transform(formats, std::back_inserter(names), PixelFormatToText);
    // Must be an ASSERT: no case expects an empty list, so passing it also proves that formats[0]
    // below exists.
    ASSERT_EQ(fmt::to_string(fmt::join(names, " ")), test.formats);
    const bool is709 =
        TV::SDKToBEPixelFormat(formats[0]).GetColorModel() == zelmediatypes::ColorModel::YUV709;
    // The case's own matrix wins; otherwise the first format decides, so "v211" gives bt709, and
    // "v210", like any RGB format, gives bt601.
    const std::string_view matrix = test.matrix ? test.matrix : is709 ? "bt709" : "bt601";

    // Filled from the back, three frames start as 2, 1, 0, and are then shuffled with a fixed
    // seed, so that a failure can be repeated with the same library.
    std::vector<int32_t> shuffled(size_t(test.clip.frames));
    std::iota(shuffled.rbegin(), shuffled.rend(), 0);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    for (const SvPixelFormat pixelFormat : formats) {
        // What precedes a pass-through frame depends on the way of asking, so the three ways can't
        // be compared here; a test further down covers these formats.
        if (IsPassThroughFormat(pixelFormat))
            continue;
        SCOPED_TRACE(PixelFormatToText(pixelFormat));
        const FrameFormat format = movie.ChooseFrameFormat(pixelFormat);
        const std::string frames = Solvane({"--format", PixelFormatToText(pixelFormat), "-o", "-"});
        // For "v210 uyvy bgrx @pch" this means the case's tolerance for v210, one step for uyvy
        // and bgrx, and no comparison for @pch.
        ExpectFramesOfFfmpeg(frames, format, matrix,
                             pixelFormat == formats[0] ? test.tolerance : 1);

        // All frames of a format are equally long. Two of 1280 by 720 in uyvy make 3,686,400
        // bytes, so size is 1,843,200, and frame 1 starts there.
        const size_t size = frames.size() / shuffled.size();
        // The pictures come back in the order asked for, so ahead[i] is frame shuffled[i].
        const auto ahead = ReadAhead(movie, shuffled, format);
        for (size_t i = 0; i < shuffled.size(); ++i) {
            const std::string expected = frames.substr(size_t(shuffled[i]) * size, size);
            EXPECT_TRUE(BytesOf(ahead[i]) == expected) << shuffled[i];
            EXPECT_TRUE(ReadNow(movie, shuffled[i], format) == expected) << shuffled[i];
        }
    }
    ExpectPngOfFfmpeg(matrix);
}

INSTANTIATE_TEST_SUITE_P(, EachFormat, testing::ValuesIn(kCases),
                         testing::PrintToStringParamName());

using Pictures = NativeTest;

// The same DNxHR samples and atoms are offered under three codec names, so a difference in the
// prefix can come only from the codec. A pass-through format hands samples over undecoded, which
// is why the wrong names do no harm.
TEST_F(Pictures, PassThroughFramesHaveThePrefixOfTheirCodecAndWayOfAsking)
{
    constexpr size_t kFixedDescriptionSize = 86;
    const TestTrack dnx =
        LoadMovie(MakeMovie(mPath, {256, 120, 2}, kDNxHR + "lb -pix_fmt yuv422p")).tracks[0];
    // What follows the fixed part of the sample description is its atoms, and they are the
    // expected prefix of a synchronous read.
    const std::string atoms = dnx.descriptions[0].substr(kFixedDescriptionSize);
    const auto withAtoms = [&](const char* codec) {
        TestTrack track = dnx;
        track.descriptions = {VideoDescription(codec, 256, 120, 24, atoms)};
        return track;
    };
    // Each track goes with the prefix of its asynchronous read: the atoms for DNxHR, 48 zero bytes
    // for "ai12" and none for "rle ".
    const std::pair<TestTrack, std::string> cases[] = {
        {dnx, atoms}, {withAtoms("ai12"), Zeros(48)}, {withAtoms("rle "), ""}};
    for (const auto& [track, asynchronousPrefix] : cases) {
        const Movie movie = Open({.tracks = {track}});
        // The pass-through format is the last in the list.
        const FrameFormat format = movie.ChooseFrameFormat(movie.GetPixelFormats().back());
        const std::string& sample = track.samples[1].bytes;
        EXPECT_TRUE(ReadNow(movie, 1, format) == atoms + sample);
        EXPECT_TRUE(BytesOf(ReadAhead(movie, {1}, format)[0]) == asynchronousPrefix + sample);
    }
}

TEST_F(Pictures, ProResIsTurnedAndOfferedInDraftSizes)
{
    // The unturned movie stays in a.mov, because Open writes the turned one to mPath and the
    // reference below is made from the unturned one.
    TestMovie turned = LoadMovie(MakeMovie(mFolder / "a.mov", {1280, 720, 2}, "-c:v prores"));
    // Negating both axes is half a turn, the same as the hflip and vflip of the reference.
    turned.tracks[0].matrix = {-1, 0, 0, -1};
    const Movie movie = Open(turned);
    EXPECT_EQ(movie.GetFrameSizes(V210_422_10u_709).size(), 1u);
    ASSERT_EQ(movie.GetFrameSizes(UYVY_422_8u_709).size(), 3u);

    // Draft size 2 is a quarter of each side, 320 by 180 for 1280 by 720.
    const FrameFormat draft = movie.ChooseFrameFormat(UYVY_422_8u_709, 2);
    const std::string frame = ReadNow(movie, 0, draft);
    EXPECT_TRUE(BytesOf(ReadAhead(movie, {0}, draft)[0]) == frame);
    EXPECT_LT(MeanDifference(frame, DecodeVideo(mFolder / "a.mov",
                                                "-vf hflip,vflip,scale=320:180:flags=area "
                                                "-frames:v 1 -pix_fmt uyvy422")),
              0.5);
}

TEST_F(Pictures, TheTwoFieldsOfAJpegAreWovenInTheirStoredOrder)
{
    const std::string whole =
        DecodeVideo(MakeMovie(mFolder / "a.mov", {.frames = 1}, "-c:v v410"), "-pix_fmt gray");
    // One field of the picture, every other line of it, as a JPEG of its own. Two of them in a row
    // make up a sample.
    const auto field = [&](const std::string& which) {
        return DecodeVideo(mFolder / "a.mov", "-vf field=" + which + " -c:v mjpeg -q:v 1");
    };
    // Detail 1 goes with the top field stored first and 6 with the bottom one, so both must give
    // the same whole picture.
    for (const auto& [detail, sample] : {std::pair(1, field("top") + field("bottom")),
                                         std::pair(6, field("bottom") + field("top"))}) {
        TestTrack track = VideoTrack("jpeg", 96, 64, {sample, sample, sample});
        track.descriptions = {
            VideoDescription("jpeg", 96, 64, 24, Atom("fiel", U8(2) + U8(detail)))};
        const Movie movie = Open({.tracks = {track}});
        for (const int32_t frame : {0, 2}) {
            const std::string pixels = Read(movie, frame);
            std::string luma;
            // The third byte of each four is luma. It is widened from 16..235 to 0..255 to compare
            // with ffmpeg's gray: 16 gives 0, 126 gives 110 * 255 / 219 = 128, and 235 gives 255.
            for (size_t at = 2; at < pixels.size(); at += 4)
                luma += char(std::clamp((uint8_t(pixels[at]) - 16) * 255 / 219, 0, 255));
            EXPECT_LT(MeanDifference(luma, whole), 2) << detail;
        }
    }
}

// "Tovaline.ForceDeepDNxHD709DecodeTo8bit" offers deep DNxHD that is decoded into RGB in 8 bits:
// the RGB flavours, and the YUV ones of a matrix or range that no YUV layout names.
TEST_F(Pictures, DeepDNxHDInRgbIsOfferedInEightBitsWhereAskedTo)
{
    struct Row
    {
        std::string codec;
        SvPixelFormat deep;
        SvPixelFormat eightBits;
    };
    // In the last row the flag must change nothing, since BT.709 in video range has a YUV layout
    // and is not decoded into RGB.
    const Row rows[] = {
        {kDNxHR + "444 -pix_fmt gbrp10le", RGB_444_10u, BGRX_4444_8u},
        {kDNxHR + "hqx -pix_fmt yuv422p10le" + kTaggedAs + "bt2020nc", BGRX_4444_32f, BGRX_4444_8u},
        {kDNxHR + "hqx -pix_fmt yuv422p10le -color_range pc", BGRX_4444_32f, BGRX_4444_8u},
        {kDNxHR + "hqx -pix_fmt yuv422p10le", V210_422_10u_709, V210_422_10u_709},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codec);
        MakeMovie(mPath, {262, 122, 1}, row.codec);
        SetFlag("Tovaline.ForceDeepDNxHD709DecodeTo8bit", "false");
        EXPECT_EQ(Movie(mPlugin, mPath).GetPixelFormats().front(), row.deep);
        SetFlag("Tovaline.ForceDeepDNxHD709DecodeTo8bit", "true");
        const Movie movie(mPlugin, mPath);
        EXPECT_EQ(movie.GetPixelFormats().front(), row.eightBits);
        EXPECT_FALSE(Read(movie, 0).empty());
    }
}

TEST_F(Pictures, DNxHDAlphaPlanesChooseTheFormatAndTheDescription)
{
    const TestMovie plain =
        LoadMovie(MakeMovie(mPath, {256, 120, 1}, kDNxHR + "hq -pix_fmt yuv422p"));
    const std::string plane = Noise(256 * 120, 1);
    // Appends bytes to the only frame's sample, behind its DNxHD picture.
    const auto withPlane = [&](const std::string& extra) {
        TestMovie movie = plain;
        movie.tracks[0].samples[0].bytes += extra;
        return movie;
    };
    {
        // One byte for each pixel, 30,720 in all, and four more are taken as an uncompressed alpha
        // plane.
        const Movie movie = Open(withPlane(plane + Zeros(4)));
        EXPECT_EQ(movie.GetCodecDescription(), "DNxHR HQ 8-bit , uncompressed alpha channel");
        EXPECT_EQ(movie.GetPixelFormats()[0], VUYA_4444_8u_709);
        EXPECT_EQ(movie.GetInfo().alpha, AlphaCode::Straight);
        EXPECT_EQ(+movie.GetInfo().depth, 32);
        const std::string pixels = Read(movie, 0);
        // Alpha is the last of a pixel's four bytes, and BytesOf leaves no padding, so pixel i has
        // it at 4 * i + 3.
        for (size_t i = 0; i < plane.size(); ++i)
            ASSERT_EQ(pixels.at(4 * i + 3), plane[i]) << i;
    }
    // With one byte after the plane instead of four, no alpha is found and the plain format stays.
    EXPECT_EQ(Open(withPlane(plane + "?")).GetPixelFormats()[0], UYVY_422_8u_709);
    {
        // A second DNxHD picture behind the first is taken as compressed alpha.
        const Movie movie = Open(withPlane(plain.tracks[0].samples[0].bytes));
        EXPECT_EQ(movie.GetCodecDescription(), "DNxHR HQ 8-bit , compressed alpha channel");
        EXPECT_EQ(movie.GetPixelFormats()[0], BGRA_4444_8u);
        EXPECT_FALSE(Read(movie, 0).empty());
    }
    // The file at mPath is still the one with compressed alpha, which this flag makes the importer
    // refuse.
    SetFlag("Tovaline.SendDNxHDCompressedAlphaToQuickTime", "true");
    EXPECT_EQ(ResultOf(mPath), 32);
}

TEST_F(Pictures, RowsAreFoundAtAnyOffsetAndWithAnyPadding)
{
    // Frames of 72 bytes put the samples at every other multiple of 16 in turn.
    for (const size_t padding : {0, 4}) {
        std::vector<std::string> frames, samples;
        for (unsigned frame = 0; frame < 70; ++frame) {
            // The packed frame is what a read must give; the sample holds its rows of 12 bytes,
            // each followed by the padding. Noise as padding shows up in the result if a row is
            // read from the wrong place.
            frames.push_back(Noise(72, frame));
            samples.emplace_back();
            for (size_t row = 0; row < 6; ++row)
                samples.back() += frames.back().substr(12 * row, 12) + Noise(padding, 9);
        }
        const Movie movie = Open({.tracks = {VideoTrack("UYVY", 6, 6, samples)}});
        for (int32_t frame = 0; frame < 70; ++frame)
            ASSERT_TRUE(Read(movie, frame) == frames[size_t(frame)]) << frame;
        // The track offers no BGRA, so there is no frame, which BytesOf gives as an empty string.
        EXPECT_EQ(ReadNow(movie, 0, {6, 6, BGRA_4444_8u}), "");
    }
}

TEST_F(Pictures, AMovieOfOneFrameShowsItAtEveryTime)
{
    for (const char* options : {"-c:v png", "-c:v v210"}) {
        const Movie movie(mPlugin, MakeMovie(mPath, {.frames = 1}, options));
        EXPECT_EQ(movie.GetInfo().isStill, 1);
        EXPECT_FALSE(Read(movie, 0).empty());
    }
}

} // namespace
} // namespace Testing
