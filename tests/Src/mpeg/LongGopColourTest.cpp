// The pictures of a long-GOP movie are handed in a format that names the matrix they were made
// with, so that a host that turns them into RGB shows the colours that ffmpeg shows.
#include "platform/framework/PixelFormats.h"
#include "platform/stills/Stills.h"
#include "tests/Src/mpeg/LongGopTest.h"

namespace Testing {
namespace {

using enum SvPixelFormat;

struct Colours
{
    std::string name;
    Clip clip;
    std::string codec;  ///< encoder options
    std::string stream; ///< the stream's own colour description, as mpeg2_metadata takes it
    std::string colr;   ///< what the movie's 'colr' atom says, as ffmpeg names it
    std::string matrix; ///< the one that ffmpeg's decode is turned into RGB with
    SvPixelFormat format;
};

const std::string k422 = "-pix_fmt yuv422p -g 15 -bf 2 -vtag xd5e";
const std::string k420 = "-g 15 -bf 2 -vtag xdvf";
const std::string kStream709 =
    "colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1";
const std::string kStream601 =
    "colour_primaries=6:transfer_characteristics=6:matrix_coefficients=6";

class LongGopColours : public LongGopTest, public testing::WithParamInterface<Colours>
{
protected:
    void MakeColouredMovie(const Colours& colours)
    {
        const std::filesystem::path plain = mFolder / "plain.mov";
        MakeMovie(plain, colours.clip, "-c:v mpeg2video -q:v 4 -sc_threshold 1e9 " + colours.codec);
        std::string options = "-c copy";
        if (!colours.stream.empty())
            options += " -bsf:v mpeg2_metadata=" + colours.stream;
        if (!colours.colr.empty())
            options += fmt::format(" -colorspace {0} -color_primaries {0} -color_trc {0}",
                                   colours.colr == "smpte170m" ? "smpte170m" : "bt709");
        Ffmpeg({"-i", plain}, options, {mPath});
    }
};

TEST_P(LongGopColours, TheFirstFormatNamesTheMatrixAndGivesFfmpegsColours)
{
    const Colours& colours = GetParam();
    MakeColouredMovie(colours);
    const std::string reference =
        DecodeVideo(mPath, "-vf scale=in_color_matrix=" + colours.matrix +
                               ":flags=bicubic+accurate_rnd+full_chroma_int+full_chroma_inp,"
                               "vflip -pix_fmt bgra"); // the host's BGRA runs upwards

    const Solvane::Movie movie(*mPlugin, mPath);
    ASSERT_EQ(movie.GetPixelFormats().front(), colours.format);
    const int32_t width = colours.clip.width;
    const int32_t height = colours.clip.height;
    const size_t frameBytes = size_t{4} * width * height;
    ASSERT_EQ(reference.size(), frameBytes * colours.clip.frames);
    for (const int32_t frame : {0, 7}) {
        const TV::VideoFrameRef bgra = QB::ConvertVideoFrame(
            movie.ReadFrame(frame, {width, height, colours.format}), TV::kPixelFormat_BGRA_4444_8u);
        ASSERT_TRUE(bgra);
        const std::span<uint8_t> bytes = QB::GetFrameBytes(bgra);
        ASSERT_EQ(bytes.size(), frameBytes);
        int worst = 0;
        for (size_t at = 0; at < frameBytes; ++at)
            worst =
                std::max(worst, std::abs(bytes[at] - uint8_t(reference[frame * frameBytes + at])));
        EXPECT_LE(worst, 1) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(
    , LongGopColours,
    testing::Values(
        Colours{"Pal422Untagged", {720, 576, 10}, k422, "", "", "bt601", YUYV_422_8u_601},
        Colours{"Ntsc420Untagged", {720, 486, 10}, k420, "", "", "bt601", YUV_420_Planar_8u_601},
        Colours{"Hd422Untagged", {1920, 1080, 10}, k422, "", "", "bt709", YUYV_422_8u_709},
        Colours{
            "Pal422StreamSays709", {720, 576, 10}, k422, kStream709, "", "bt709", YUYV_422_8u_709},
        Colours{"Hd420StreamSays601",
                {1920, 1080, 10},
                k420,
                kStream601,
                "",
                "bt601",
                YUV_420_Planar_8u_601},
        Colours{
            "Pal420ColrSays709", {720, 576, 10}, k420, "", "bt709", "bt709", YUV_420_Planar_8u_709},
        Colours{
            "Hd422ColrSays601", {1920, 1080, 10}, k422, "", "smpte170m", "bt601", YUYV_422_8u_601},
        Colours{"TheStreamOverrulesColr",
                {720, 576, 10},
                k422,
                kStream601,
                "bt709",
                "bt601",
                YUYV_422_8u_601}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace Testing
