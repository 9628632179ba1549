// The first format that a long-GOP MPEG or uncompressed Y'CbCr movie offers is fixed by its codec,
// and for uncompressed pictures by their height, whatever matrix the stream or its 'colr' atom
// declares: hosts pick the reader's formats by these codes, and the decoder's chroma format follows
// them. (The intra-frame codecs, whose decoder converts by the matrix named, offer its layouts.)
#include "tests/Src/mpeg/LongGopTest.h"

namespace Testing {
namespace {

using enum SvPixelFormat;

struct Declared
{
    std::string name;
    Clip clip;
    std::string codec;   ///< encoder options
    std::string stream;  ///< the stream's own colour description, as mpeg2_metadata takes it
    std::string colr;    ///< what the movie's 'colr' atom says, as ffmpeg names it
    SvPixelFormat first; ///< the reader's table for the codec (and height)
};

const std::string kMpeg = "-c:v mpeg2video -q:v 4 -g 15 -bf 2 ";
const std::string k422 = kMpeg + "-pix_fmt yuv422p -vtag xd5e";
const std::string k420 = kMpeg + "-vtag xdvf";
const std::string k2vuy = "-c:v rawvideo -pix_fmt uyvy422 -vtag 2vuy";
const std::string kStream601 =
    "colour_primaries=6:transfer_characteristics=6:matrix_coefficients=6";

class DeclaredMatrix : public LongGopTest, public testing::WithParamInterface<Declared>
{};

TEST_P(DeclaredMatrix, LeavesTheFirstFormatToTheCodecAndHeight)
{
    const Declared& declared = GetParam();
    const std::filesystem::path plain = mFolder / "plain.mov";
    MakeMovie(plain, declared.clip, declared.codec);
    std::string options = "-c copy";
    if (!declared.stream.empty())
        options += " -bsf:v mpeg2_metadata=" + declared.stream;
    if (!declared.colr.empty())
        options +=
            fmt::format(" -colorspace {0} -color_primaries {0} -color_trc {0}", declared.colr);
    Ffmpeg({"-i", plain}, options, {mPath});

    const Solvane::Movie movie(*mPlugin, mPath);
    EXPECT_EQ(movie.GetPixelFormats().front(), declared.first);
}

INSTANTIATE_TEST_SUITE_P(
    , DeclaredMatrix,
    testing::Values(
        Declared{"Pal422Untagged", {720, 576, 4}, k422, "", "", YUYV_422_8u_709},
        Declared{"Pal422StreamSays601", {720, 576, 4}, k422, kStream601, "", YUYV_422_8u_709},
        Declared{"Ntsc420ColrSays601", {720, 486, 4}, k420, "", "smpte170m", YUV_420_Planar_8u_709},
        Declared{
            "Hd420StreamSays601", {1920, 1080, 4}, k420, kStream601, "", YUV_420_Planar_8u_709},
        Declared{"Pal2vuyColrSays709", {720, 576, 2}, k2vuy, "", "bt709", UYVY_422_8u_601},
        Declared{"Hd2vuyColrSays601", {1920, 1080, 2}, k2vuy, "", "smpte170m", UYVY_422_8u_709}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace Testing
