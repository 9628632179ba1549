// Long-GOP MPEG and uncompressed Y'CbCr offer their pictures in the layout of the matrix they
// are converted by: the one that the stream's sequence names, else the one its 'colr' atom names,
// else BT.601 up to 576 rows and BT.709 above, as the movie client converts the same stream and
// as ffmpeg converts the SD pictures. (The intra-frame codecs, whose decoder converts by the
// matrix named, offer its layouts.)
#include "platform/core/Text.h"
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/FrameFormats.h"
#include "tests/Src/mpeg/LongGopTest.h"
#include "tests/platform/pixels/Reference.h"

#include <cstring>
#include <nlohmann/json.hpp>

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
    SvPixelFormat first; ///< offered first
    /// What ffmpeg converts by, named as its scaler names it, where neither the stream nor the
    /// 'colr' names one (which ffmpeg then takes by itself).
    std::string untagged = "";
    /// Of ffmpeg's conversion. Interlaced 4:2:0 of BT.601, which no layout keeps in its fields,
    /// is packed in 4:2:2 by fields on the way, each step rounded.
    int steps = 1;

    friend void PrintTo(const Declared& declared, std::ostream* out) { *out << declared.name; }
};

const std::string kMpeg = "-c:v mpeg2video -q:v 4 -g 3 -bf 1 ";
const std::string k422 = kMpeg + "-pix_fmt yuv422p -vtag xd5e";
const std::string k422Fields = kMpeg + "-pix_fmt yuv422p -flags +ilme+ildct -top 1 -vtag xd5c";
const std::string k420 = kMpeg + "-vtag xdvf";
const std::string k420Fields = kMpeg + "-flags +ilme+ildct -top 1 -vtag m2v1";
const std::string k2vuy = "-c:v rawvideo -pix_fmt uyvy422 -vtag 2vuy";
const std::string kStream601 =
    "colour_primaries=6:transfer_characteristics=6:matrix_coefficients=6";
const std::string kStream709 =
    "colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1";
const std::string kStreamFcc =
    "colour_primaries=6:transfer_characteristics=6:matrix_coefficients=4";
const std::string kStreamUnspecified =
    "colour_primaries=2:transfer_characteristics=2:matrix_coefficients=2";

class DeclaredMatrix : public LongGopTest, public testing::WithParamInterface<Declared>
{
protected:
    void MakeDeclared()
    {
        const Declared& declared = GetParam();
        const std::filesystem::path plain = mFolder / "plain.mov";
        MakeMovie(plain, declared.clip, declared.codec);
        std::string options = "-c copy";
        if (!declared.stream.empty())
            options += " -bsf:v mpeg2_metadata=" + declared.stream;
        Ffmpeg({"-i", plain}, options + ColrOptions(), {mPath});
    }

    /// What places the 'colr' atom in a copy: the muxer takes the stream's word otherwise, which
    /// the decoder read at probing.
    static std::string ColrOptions()
    {
        const std::string& colr = GetParam().colr;
        return colr.empty()
                   ? ""
                   : fmt::format(" -colorspace {0} -color_primaries {0} -color_trc {0}", colr);
    }

    /// The first frame in the first format, converted to BGRA as the host converts it.
    static std::string ReadFirstFrameAsBgra(const Solvane::Movie& movie, const Clip& clip)
    {
        TV::VideoFrameRef picture;
        EXPECT_EQ(movie.TryReadFrame(0, movie.ChooseFrameFormat(), picture), ImportResult::Ok);
        if (!picture)
            return {};
        const std::span<uint8_t> bytes = QB::GetFrameBytes(picture);
        const Pixwell::Picture planes = QB::PictureInFrame(
            bytes.data(), ptrdiff_t(picture.Query<TV::IPixelLayout>()->GetLineStride()),
            picture->GetPixelFormat(), clip.width, clip.height);
        std::string shown(size_t(4) * clip.width * clip.height, '\0');
        EXPECT_TRUE(PW_Convert(planes.firstRow, planes.rowBytes, planes.format, shown.data(),
                               4 * clip.width, kPWFormat_BGRA_8u, clip.width, clip.height,
                               kPWHighQuality));
        return shown;
    }
};

class LongGopMatrix : public DeclaredMatrix
{};

TEST_P(DeclaredMatrix, OffersTheLayoutOfTheMatrixThatConvertsThePictures)
{
    MakeDeclared();
    const Solvane::Movie movie(*mPlugin, mPath);
    EXPECT_EQ(movie.GetPixelFormats().front(), GetParam().first);
}

// Compressed frames, and the stream description that tells them, keep the stream's own chroma
// whatever layout its pictures are offered in.
TEST_P(LongGopMatrix, CompressedFramesKeepTheStreamsChroma)
{
    MakeDeclared();
    const Solvane::Movie movie(*mPlugin, mPath);
    const SvPixelFormat compressed = GetParam().codec.find("yuv422p") != std::string::npos
                                         ? CompressedMPEG422
                                         : CompressedMPEG420;
    EXPECT_EQ(movie.GetPixelFormats(),
              (std::vector{GetParam().first, MPEGStreamDescription, compressed}));
    TV::VideoFrameRef read;
    ASSERT_EQ(movie.TryReadFrame(0, movie.ChooseFrameFormat(MPEGStreamDescription), read),
              ImportResult::Ok);
    const std::span<uint8_t> bytes = QB::GetFrameBytes(read);
    ASSERT_GT(bytes.size(), 8u);
    std::u16string text((bytes.size() - 8) / 2, 0);
    std::memcpy(text.data(), bytes.data() + 8, text.size() * 2);
    EXPECT_EQ(nlohmann::json::parse(vodurav::utility::UTF16to8(text)).at("mPixelFormat"),
              uint64_t(compressed));
}

// A host that asks for the layout of the stream's chroma named BT.709, as these pictures were
// offered before and as a stored project may name it, still gets that layout: of 4:2:2 the
// same samples as the first format's.
TEST_P(LongGopMatrix, FillsTheLayoutOfTheStreamsChromaUnderTheOtherName)
{
    MakeDeclared();
    const Declared& declared = GetParam();
    const bool is422 = declared.codec.find("yuv422p") != std::string::npos;
    const SvPixelFormat asked = is422 ? YUYV_422_8u_709
                                : declared.codec.find("+ilme") != std::string::npos
                                    ? YUV_420_Interlaced_Planar_8u_709
                                    : YUV_420_Planar_8u_709;
    const Solvane::Movie movie(*mPlugin, mPath);
    FrameFormat format = movie.ChooseFrameFormat();
    TV::VideoFrameRef first;
    ASSERT_EQ(movie.TryReadFrame(0, format, first), ImportResult::Ok);
    format.pixelFormat = asked;
    TV::VideoFrameRef read;
    ASSERT_EQ(movie.TryReadFrame(0, format, read), ImportResult::Ok);
    EXPECT_EQ(read->GetPixelFormat(), TV::SDKToBEPixelFormat(asked));
    if (is422) {
        const std::span<uint8_t> expected = QB::GetFrameBytes(first);
        const std::span<uint8_t> bytes = QB::GetFrameBytes(read);
        EXPECT_TRUE(std::ranges::equal(bytes, expected));
    }
}

// Native planes converted by the host, and the client's conversion of the same stream: both
// within a step of ffmpeg's. An SD MPEG stream that names no matrix was converted as BT.709
// natively, 44 steps off ffmpeg and the client, which convert it as BT.601.
TEST_P(DeclaredMatrix, ConvertsAsFfmpegOnBothRoads)
{
    const Declared& declared = GetParam();
    MakeDeclared();
    const bool inFields = declared.codec.find("+ilme") != std::string::npos;
    const std::string matrix =
        declared.untagged.empty() ? "" : ":in_color_matrix=" + declared.untagged;
    const std::string expected =
        DecodeVideo(mPath, fmt::format("-frames:v 1 -vf scale=interl={}{}:flags=bicubic+"
                                       "accurate_rnd+full_chroma_int+full_chroma_inp,format=bgra",
                                       int(inFields), matrix));
    {
        const Solvane::Movie movie(*mPlugin, mPath);
        ASSERT_EQ(movie.GetPixelFormats().front(), declared.first);
        EXPECT_LE(LargestDifference(ReadFirstFrameAsBgra(movie, declared.clip), expected,
                                    kPWFormat_BGRA_8u),
                  declared.steps);
    }
    // Fragments take the client's road.
    const std::filesystem::path fragments = mFolder / "fragments.mov";
    Ffmpeg({"-i", mPath}, "-c copy -movflags frag_keyframe+empty_moov" + ColrOptions(),
           {fragments});
    SetFlag(LobrinClient::kDisabledFlag, "false");
    const Solvane::Movie client(*mPlugin, fragments);
    // The native road names long-GOP MPEG 'MPEG', and offers uncompressed pictures as stored.
    ASSERT_NE(FourCCToText(client.GetInfo().codec), "MPEG");
    ASSERT_NE(client.GetPixelFormats().front(), UYVY_422_8u_601);
    ASSERT_NE(client.GetPixelFormats().front(), UYVY_422_8u_709);
    // Within a step but of 4 n + 2 rows, where the lower field's missing row of chroma is its
    // last one.
    EXPECT_LE(
        LargestDifference(ReadFirstFrameAsBgra(client, declared.clip), expected, kPWFormat_BGRA_8u),
        declared.clip.height % 4 == 2 ? 2 : 1);
}

const auto kLongGop = testing::Values(
    Declared{"Ntsc422FieldsUntagged", {66, 486, 2}, k422Fields, "", "", YUYV_422_8u_601, "bt601"},
    Declared{"Pal422FieldsUntagged", {66, 576, 2}, k422Fields, "", "", YUYV_422_8u_601, "bt601"},
    Declared{"Imx512Untagged", {66, 512, 2}, k422Fields, "", "", YUYV_422_8u_601, "bt601"},
    Declared{"Hd720Untagged", {66, 720, 2}, k422, "", "", YUYV_422_8u_709, "bt709"},
    Declared{"Hd1080FieldsUntagged", {66, 1080, 2}, k422Fields, "", "", YUYV_422_8u_709, "bt709"},
    Declared{"Pal420Untagged", {66, 576, 2}, k420, "", "", YUV_420_Planar_8u_601, "bt601"},
    Declared{"Pal420FieldsUntagged", {66, 576, 2}, k420Fields, "", "", YUYV_422_8u_601, "bt601", 8},
    // Fields of 4 n + 2 rows, the lower with a row of chroma fewer, which ffmpeg reads from below
    // the picture: its last rows are further off.
    Declared{
        "Ntsc420FieldsUntagged", {66, 486, 2}, k420Fields, "", "", YUYV_422_8u_601, "bt601", 16},
    Declared{"Hd420FieldsUntagged",
             {66, 1080, 2},
             k420Fields,
             "",
             "",
             YUV_420_Interlaced_Planar_8u_709,
             "bt709"},
    Declared{"Pal420FieldsStreamSays709",
             {66, 576, 2},
             k420Fields,
             kStream709,
             "",
             YUV_420_Interlaced_Planar_8u_709},
    Declared{"Hd420Untagged", {66, 1080, 2}, k420, "", "", YUV_420_Planar_8u_709, "bt709"},
    Declared{"Pal422StreamSays601", {66, 576, 2}, k422, kStream601, "", YUYV_422_8u_601},
    Declared{
        "Pal422FieldsStreamSays709", {66, 576, 2}, k422Fields, kStream709, "", YUYV_422_8u_709},
    Declared{"Ntsc420ColrSays601", {66, 486, 2}, k420, "", "smpte170m", YUV_420_Planar_8u_601},
    Declared{"Ntsc422ColrSays709", {66, 486, 2}, k422Fields, "", "bt709", YUYV_422_8u_709},
    Declared{"Hd420StreamSays601", {66, 1080, 2}, k420, kStream601, "", YUV_420_Planar_8u_601},
    Declared{"Hd422ColrSays601", {66, 720, 2}, k422, "", "smpte170m", YUYV_422_8u_601},
    // FCC, which no layout names, in the layout of BT.601, within a few steps of it: it was
    // offered as BT.709, 42 steps off.
    Declared{"Pal422FieldsStreamSaysFcc",
             {66, 576, 2},
             k422Fields,
             kStreamFcc,
             "",
             YUYV_422_8u_601,
             "",
             3},
    Declared{
        "Hd420StreamSaysFcc", {66, 1080, 2}, k420, kStreamFcc, "", YUV_420_Planar_8u_601, "", 3},
    // The stream's word is taken over the atom's, as ffmpeg's decoder takes it.
    Declared{"Pal422StreamSays709ColrSays601",
             {66, 576, 2},
             k422Fields,
             kStream709,
             "smpte170m",
             YUYV_422_8u_709},
    // A stream that describes its colour as unspecified is taken at its word over the atom's, as
    // ffmpeg's decoder takes it, and told by its height: natively the atom's BT.709 was taken, 42
    // steps off.
    Declared{"Pal422StreamSaysUnspecifiedColrSays709",
             {66, 576, 2},
             k422Fields,
             kStreamUnspecified,
             "bt709",
             YUYV_422_8u_601,
             "bt601"},
    // Of HD, where what names no matrix is taken as BT.709 by the height, "unspecified" says
    // nothing over the atom: one of BT.601 was taken as BT.709 on both roads, 45 steps off
    // ffmpeg, whose decoder's default is the atom's matrix.
    Declared{"Hd420StreamSaysUnspecified",
             {66, 1080, 2},
             k420,
             kStreamUnspecified,
             "",
             YUV_420_Planar_8u_709,
             "bt709"},
    Declared{"Hd420StreamSaysUnspecifiedColrSays601",
             {66, 1080, 2},
             k420,
             kStreamUnspecified,
             "smpte170m",
             YUV_420_Planar_8u_601});

const auto kNamed = [](const auto& info) { return info.param.name; };

INSTANTIATE_TEST_SUITE_P(LongGop, DeclaredMatrix, kLongGop, kNamed);
INSTANTIATE_TEST_SUITE_P(, LongGopMatrix, kLongGop, kNamed);

INSTANTIATE_TEST_SUITE_P(
    Uncompressed, DeclaredMatrix,
    testing::Values(
        Declared{"Pal2vuyUntagged", {66, 576, 2}, k2vuy, "", "", UYVY_422_8u_601, "bt601"},
        Declared{"Hd2vuyUntagged", {66, 720, 2}, k2vuy, "", "", UYVY_422_8u_709, "bt709"},
        // Were told by their height alone: 40 steps off ffmpeg and the client.
        Declared{"Pal2vuyColrSays709", {66, 576, 2}, k2vuy, "", "bt709", UYVY_422_8u_709},
        Declared{"Hd2vuyColrSays601", {66, 1080, 2}, k2vuy, "", "smpte170m", UYVY_422_8u_601},
        // SMPTE 240M, which no layout names, was told by its height: BT.601, 38 steps off;
        // BT.709's layout is within a few steps of it.
        Declared{
            "Pal2vuyColrSays240m", {66, 576, 2}, k2vuy, "", "smpte240m", UYVY_422_8u_709, "", 7}),
    kNamed);

} // namespace
} // namespace Testing
