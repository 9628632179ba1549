// The movie client converts YUV to RGB by the matrix that the movie names and by its range, as
// ffmpeg does, and tells the host that matrix for the 4:2:0 layout that it offers; YUV that names
// none takes BT.709 or BT.601 by the height of its stored picture. ProRes, which the importer
// reads itself, offers its YUV layouts by the matrix of its frames' headers alike.
#include "tests/Src/frontend/TrackTurns.h"
#include "tests/Src/native/NativeTest.h"
#include "tests/platform/pixels/Reference.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <tuple>

namespace Testing {
namespace {

class ClientRoadColour : public NativeTest
{
protected:
    ClientRoadColour() { SetFlag(LobrinClient::kDisabledFlag, "false"); }
};

/// A matrix as its recommendation publishes it: the luma weights of red and blue, and the name
/// that ffmpeg's scaler knows it by.
struct Matrix
{
    double red, blue;
    const char* name;
};

constexpr Matrix kBT601{0.299, 0.114, "bt601"};
constexpr Matrix kBT709{0.2126, 0.0722, "bt709"};
constexpr Matrix kBT2020{0.2627, 0.0593, "bt2020"};
constexpr Matrix kFCC{0.30, 0.11, "fcc"};
constexpr Matrix kSMPTE240M{0.212, 0.087, "smpte240m"};

/// R, G and B in 8-bit steps of one pixel's Y, Cb and Cr of `depth` bits, by the published
/// formulas: the video range puts black at 16 and white at 235 (chroma 16 to 240) in 8-bit steps,
/// the full range spans every code.
std::array<double, 3> ToRgb(std::array<int, 3> yuv, int depth, bool fullRange, const Matrix& m)
{
    const double step = double(1 << (depth - 8));
    const double most = double((1 << depth) - 1);
    const double y = fullRange ? yuv[0] / most : (yuv[0] - 16 * step) / (219 * step);
    const double cb = (yuv[1] - 128 * step) / (fullRange ? most : 224 * step);
    const double cr = (yuv[2] - 128 * step) / (fullRange ? most : 224 * step);
    const double r = y + 2 * (1 - m.red) * cr;
    const double b = y + 2 * (1 - m.blue) * cb;
    const double g = (y - m.red * r - m.blue * b) / (1 - m.red - m.blue);
    const auto level = [](double v) { return 255 * std::clamp(v, 0.0, 1.0); };
    return {level(r), level(g), level(b)};
}

/// The most frequent of `count` values of `size` bytes each that lie `step` bytes apart from
/// `start` on, little-endian, and the share of them that it makes.
std::pair<uint32_t, double> MostFrequent(std::string_view bytes, size_t start, size_t count,
                                         size_t size, size_t step)
{
    std::map<uint32_t, size_t> counts;
    for (size_t at = 0; at < count; ++at) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.substr(start + at * step, size).data(), size);
        ++counts[value];
    }
    const auto most =
        std::ranges::max_element(counts, {}, &std::pair<const uint32_t, size_t>::second);
    return {most->first, double(most->second) / double(std::max<size_t>(count, 1))};
}

/// The largest difference of any channel of an 8-bit BGRA pixel from a colour.
double DifferenceFrom(uint32_t bgra, const std::array<double, 3>& rgb)
{
    double largest = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const double sample = (bgra >> (8 * (2 - channel))) & 0xFF;
        largest = std::max(largest, std::abs(sample - rgb[size_t(channel)]));
    }
    return largest;
}

/// 8-bit BGRA, or where it is not offered (ProRes without alpha) the same bytes with an alpha of
/// 255 throughout.
FrameFormat EightBitRgbOf(const Movie& movie)
{
    const std::vector<SvPixelFormat> offered = movie.GetPixelFormats();
    return movie.ChooseFrameFormat(std::ranges::count(offered, SvPixelFormat::BGRA_4444_8u) > 0
                                       ? SvPixelFormat::BGRA_4444_8u
                                       : SvPixelFormat::BGRX_4444_8u);
}

/// Float BGRA of 0 to 1 as 8-bit steps, rounded to the nearest.
std::string EightBitOfFloats(std::string_view floats)
{
    std::string steps(floats.size() / sizeof(float), '\0');
    for (size_t at = 0; at < steps.size(); ++at) {
        float value = 0;
        std::memcpy(&value, floats.data() + at * sizeof(float), sizeof value);
        steps[at] = char(std::lround(255 * std::clamp(value, 0.0f, 1.0f)));
    }
    return steps;
}

struct Tagged
{
    const char* codec;
    const char* layout;
    int width, height;
    /// ffmpeg's name of the matrix that the movie names, in its codec's header and its 'colr'
    /// atom; none where it is empty.
    const char* tag;
    bool fullRange;
    bool quarterTurned = false;
    /// The first layout offered, where the first offered is not checked by its matrix alone.
    SvPixelFormat first = SvPixelFormat::Any;
    /// An ICC profile's 'colr' atom stands before the one that names the matrix.
    bool profileFirst = false;
};

/// Puts an ICC profile's 'colr' atom before the one that the first description holds, as writers
/// that keep both do.
void PutProfileFirst(const std::filesystem::path& path)
{
    TestMovie movie = LoadMovie(path);
    std::string& description = movie.tracks.at(0).descriptions.at(0);
    const size_t colr = description.find("colr");
    ASSERT_NE(colr, std::string::npos);
    description.insert(colr - 4, Atom("colr", "prof" + Noise(64, 7)));
    description.replace(0, 4, U32(description.size()));
    WriteMovie(path, movie);
}

/// The matrix that a tag names; that of the stored height where it names none.
Matrix MatrixOf(std::string_view tag, int storedHeight)
{
    if (tag == "smpte170m" || tag == "bt470bg")
        return kBT601;
    if (tag == "bt709")
        return kBT709;
    if (tag == "bt2020nc")
        return kBT2020;
    if (tag == "fcc")
        return kFCC;
    if (tag == "smpte240m")
        return kSMPTE240M;
    return storedHeight > 576 ? kBT709 : kBT601;
}

// A solid colour and a coloured, moving picture of each kind of YUV, tagged BT.601, BT.709,
// BT.2020, FCC and SMPTE 240M at standard and high definition and at odd sizes, of both ranges,
// upright and quarter-turned, from H.264, HEVC and MPEG-4 (whose tag only the 'colr' atom holds),
// from H.264 whose header says that it names none and DNxHD (both left to the 'colr' atom), and
// from ProRes on the importer's own road (which told BT.2020 as BT.709 before; its rows of BT.601
// and BT.709 guard what it did right). The solid colour comes out as the published formulas give it
// from ffmpeg's own decoded samples, within one step (the scaler's integer tables round by up to
// one; 0.66 is the most seen), where the matrix of the stored height, or the other range, is more
// than two steps off. The picture comes out as ffmpeg's scaler converts it by the tagged matrix
// and range (within a mean of half a step: it is the same scaler, and only a turned 4:2:2 picture
// widens its chroma apart from it; the most seen is 0.005), and more than one and a half steps
// further from its conversion by the stored height's matrix (2.3 at the least, for BT.2020 beside
// BT.709) or by the other range. The layout offered first names the tagged matrix, and no YUV
// layout is offered for BT.2020, FCC or SMPTE 240M, which none of the host's names. Rows that name
// no matrix, or name it unspecified, keep the rule of the stored height; of them only the full
// range of 10-bit pictures fails the client as it was before.
TEST_F(ClientRoadColour, TaggedYuvIsConvertedByItsOwnMatrixAndRange)
{
    constexpr const char* kH264 = "-c:v libx264 -qp 0";
    constexpr const char* kHevc = "-c:v libx265 -x265-params log-level=none:lossless=1 -tag:v hvc1";
    constexpr const char* kMpeg4 = "-c:v mpeg4 -q:v 1";
    constexpr const char* kProRes = "-c:v prores_ks -profile:v 3";
    const Tagged movies[] = {
        {kH264, "yuv420p", 1280, 720, "smpte170m", false},
        {kH264, "yuv420p", 720, 480, "bt709", false, true},
        {kHevc, "yuv420p", 1280, 720, "bt470bg", false, true},
        {kHevc, "yuv420p10le", 720, 480, "bt2020nc", false},
        {kH264, "yuv422p", 720, 481, "bt709", true},
        {kH264, "yuv420p10le", 1280, 720, "", true},
        {kMpeg4, "yuv420p", 719, 481, "bt709", false},
        {kHevc, "yuv422p10le", 1280, 720, "smpte170m", true, true},
        {kH264, "yuv444p", 1281, 721, "bt2020nc", false},
        {kH264, "yuv420p", 1280, 720, "bt2020nc", false, true},
        {kH264, "yuv420p", 1280, 720, "unspecified", false},
        {kMpeg4, "yuv420p", 719, 481, "", false, true},
        {kH264, "yuv420p", 1280, 720, "fcc", false},
        {kHevc, "yuv420p", 720, 480, "smpte240m", false, true},
        // A stream whose own header says it names no matrix leaves it to the 'colr' atom, and
        // DNxHD's decoder, which tells BT.709 of every picture, has no word of its own (turned,
        // the importer leaves it to the client).
        {"-c:v libx264 -qp 0 -bsf:v h264_metadata=matrix_coefficients=2", "yuv420p", 1280, 720,
         "smpte170m", false},
        {"-c:v dnxhd -profile:v dnxhr_hq", "yuv422p", 1280, 720, "bt470bg", false, true,
         SvPixelFormat::BGRA_4444_8u},
        // An ICC profile's 'colr' atom before the one that names the matrix hides nothing.
        {"-c:v libx264 -qp 0 -bsf:v h264_metadata=matrix_coefficients=2", "yuv420p", 1280, 720,
         "smpte170m", false, false, SvPixelFormat::Any, true},
        {"-c:v dnxhd -profile:v dnxhr_hq", "yuv422p", 1280, 720, "bt470bg", false, true,
         SvPixelFormat::BGRA_4444_8u, true},
        // ProRes, which the importer reads itself, names its matrix in each frame's header.
        {kProRes, "yuv422p10le", 1280, 720, "smpte170m", false, false,
         SvPixelFormat::V210_422_10u_601},
        {kProRes, "yuv422p10le", 720, 480, "bt709", false, false, SvPixelFormat::V210_422_10u_709},
        {kProRes, "yuv422p10le", 1281, 721, "bt2020nc", false, false, SvPixelFormat::BGRX_4444_32f},
    };
    constexpr int kFrames = 2;
    for (const Tagged& movie : movies) {
        const std::string_view tag = movie.tag;
        const Matrix matrix = MatrixOf(tag, movie.height);
        const Matrix byHeight = MatrixOf("", movie.height);
        const bool isTagged = matrix.name != byHeight.name;
        const int depth =
            std::string_view(movie.layout).find("10") != std::string_view::npos ? 10 : 8;
        std::string options =
            fmt::format("{} -pix_fmt {} -color_range {} {} -movflags +write_colr -frames:v {}",
                        movie.codec, movie.layout, movie.fullRange ? "pc" : "tv",
                        tag.empty() ? std::string() : fmt::format("-colorspace {}", tag), kFrames);
        // ProRes's encoder takes the matrix for its headers from the pictures.
        if (movie.codec == kProRes)
            options += fmt::format(" -vf setparams=colorspace={}", tag);
        const auto made = [&](const std::string& source) {
            Ffmpeg({"-f", "lavfi", "-i", source}, options, {mPath});
            if (movie.profileFirst)
                PutProfileFirst(mPath);
            if (movie.quarterTurned)
                WriteTurn(mPath, kQuarter);
        };
        // Turned after the conversion: ffmpeg's own turn would first convert 4:2:2, and its
        // range with it.
        const auto decoded = [&](const std::string& options) {
            return Ffmpeg({"-noautorotate", "-i", mPath, "-map", "0:v:0"}, options,
                          {"-f", "rawvideo", "-"});
        };
        const auto converted = [&](const Matrix& by, bool fullRange) {
            return decoded(fmt::format("-vf scale=in_color_matrix={}:in_range={}:flags=bicubic+"
                                       "accurate_rnd+full_chroma_int+full_chroma_inp,format=bgra{}",
                                       by.name, fullRange ? "pc" : "tv",
                                       movie.quarterTurned ? ",transpose=clock" : ""));
        };
        SCOPED_TRACE(fmt::format("{} {} {}x{} '{}' {} {}", movie.codec, movie.layout, movie.width,
                                 movie.height, tag, movie.fullRange ? "full" : "video",
                                 movie.quarterTurned ? "turned" : "upright"));

        // The generators take even sizes only.
        made(fmt::format("color=c=0x30A0E0:s={}x{}:r=25,format=rgb24,crop={}:{}:0:0",
                         (movie.width + 1) & ~1, (movie.height + 1) & ~1, movie.width,
                         movie.height));
        {
            const Movie opened(mPlugin, mPath);
            const SvPixelFormat told = opened.GetPixelFormats().front();
            if (movie.first != SvPixelFormat::Any) {
                EXPECT_EQ(told, movie.first);
            } else if (std::string_view(movie.layout) == "yuv420p") {
                EXPECT_EQ(told, matrix.name == kBT709.name   ? SvPixelFormat::YUV_420_Planar_8u_709
                                : matrix.name == kBT601.name ? SvPixelFormat::YUV_420_Planar_8u_601
                                                             : SvPixelFormat::BGRA_4444_8u);
            }
            // The samples as the decoder gives them, in its own layout: any
            // conversion would change their range or round them.
            const std::string decoder = ProbeStreams(mPath, "pix_fmt").at(0);
            const std::string samples = decoded("-frames:v 1 -pix_fmt " + decoder);
            const size_t lumaSize = size_t(movie.width) * size_t(movie.height);
            const size_t chromaSize =
                decoder.find("444") != std::string::npos ? lumaSize
                : decoder.find("422") != std::string::npos
                    ? size_t((movie.width + 1) / 2) * size_t(movie.height)
                    : size_t((movie.width + 1) / 2) * size_t((movie.height + 1) / 2);
            // Most of each plane, apart from the edges of a lossy codec's blocks.
            const size_t bytes = depth == 8 ? 1 : 2;
            const auto sample = [&](int plane) {
                const size_t at = plane == 0 ? 0 : lumaSize + size_t(plane - 1) * chromaSize;
                const auto [value, share] = MostFrequent(
                    samples, at * bytes, plane == 0 ? lumaSize : chromaSize, bytes, bytes);
                EXPECT_GT(share, 0.5) << plane;
                return int(value);
            };
            const std::array<int, 3> yuv{sample(0), sample(1), sample(2)};
            const FrameFormat bgra = EightBitRgbOf(opened);
            const std::string picture = ReadNow(opened, 1, bgra);
            const auto [shown, share] = MostFrequent(picture, 0, picture.size() / 4, 4, 4);
            EXPECT_GT(share, 0.5);
            const double own = DifferenceFrom(shown, ToRgb(yuv, depth, movie.fullRange, matrix));
            EXPECT_LE(own, 1.0) << yuv[0] << " " << yuv[1] << " " << yuv[2];
            if (isTagged) {
                EXPECT_GT(DifferenceFrom(shown, ToRgb(yuv, depth, movie.fullRange, byHeight)), 2.0);
            }
            EXPECT_GT(DifferenceFrom(shown, ToRgb(yuv, depth, !movie.fullRange, matrix)), 2.0);
        }

        made(fmt::format("testsrc2=s={}x{}:r=25,format=rgb24,crop={}:{}:0:0",
                         (movie.width + 1) & ~1, (movie.height + 1) & ~1, movie.width,
                         movie.height));
        const Movie opened(mPlugin, mPath);
        const FrameFormat bgra = EightBitRgbOf(opened);
        const std::string expected = converted(matrix, movie.fullRange);
        const std::string otherMatrix = converted(byHeight, movie.fullRange);
        const std::string otherRange = converted(matrix, !movie.fullRange);
        const size_t frameSize = expected.size() / kFrames;
        ASSERT_EQ(frameSize, size_t(bgra.width) * size_t(bgra.height) * 4);
        for (const int frame : {1, 0}) {
            const auto of = [&](const std::string& frames) {
                return std::string_view(frames).substr(size_t(frame) * frameSize, frameSize);
            };
            const std::string picture = ReadNow(opened, frame, bgra);
            const double own = MeanDifference(picture, of(expected));
            EXPECT_LT(own, 0.5) << frame;
            if (isTagged) {
                EXPECT_GT(MeanDifference(picture, of(otherMatrix)), own + 1.5) << frame;
            }
            EXPECT_GT(MeanDifference(picture, of(otherRange)), own + 1.5) << frame;
        }
    }
}

// On the importer's own road too, an ICC profile's 'colr' atom before the one that names the
// matrix hides nothing: the first layout offered names the matrix of the later atom (a host
// converts these YUV layouts by the matrix that their name gives), where it named that of the
// height before.
TEST_F(ClientRoadColour, AnIccProfileBesideTheTagHidesNothingOnTheImportersRoad)
{
    struct Row
    {
        std::string codec;
        const char* tag;
        SvPixelFormat first;
    };
    const Row rows[] = {
        {"-c:v dnxhd -profile:v dnxhr_hq -pix_fmt yuv422p", "bt470bg",
         SvPixelFormat::UYVY_422_8u_601},
        {"-c:v dnxhd -profile:v dnxhr_hqx -pix_fmt yuv422p10le", "smpte170m",
         SvPixelFormat::V210_422_10u_601},
        {"-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -bsf:v "
         "prores_metadata=colorspace=unknown",
         "smpte170m", SvPixelFormat::V210_422_10u_601},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codec);
        Ffmpeg(
            {"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25"},
            fmt::format("{} -colorspace {} -movflags +write_colr -frames:v 1", row.codec, row.tag),
            {mPath});
        PutProfileFirst(mPath);
        const Movie opened(mPlugin, mPath);
        EXPECT_EQ(opened.GetPixelFormats().front(), row.first);
    }
}

// A track whose second sample description names another matrix in its 'colr' atom than the first,
// of pictures that name none themselves (ProRes, DNxHD, H.264 without a word of its matrix): each
// is converted by its own description's matrix, read in any order, in 8-bit and in float BGRA
// alike, as ffmpeg's scaler converts it by that matrix, and more than one and a half steps from its
// conversion by the other. No YUV layout is offered: the host's names of them give one matrix for
// every picture. The native road, whose decoder takes the first description's matrix for every
// picture, leaves such a track to the movie client. So it is in fragments, which name the
// description of their samples in their own headers.
TEST_F(ClientRoadColour, EachDescriptionsPicturesAreConvertedByItsOwnTag)
{
    constexpr int kFrames = 6;
    constexpr int kFirstOfTheSecond = 3;
    const std::tuple<std::string, Matrix, bool> rows[] = {
        {"-c:v prores_ks -profile:v 2", kBT601, false},
        {"-c:v dnxhd -profile:v dnxhr_hq -pix_fmt yuv422p", kBT709, false},
        {"-c:v libx264 -qp 0 -bf 0 -pix_fmt yuv420p", kBT601, false},
        // B frames (which x264 makes only where it loses something): the descriptions change in
        // decode order, and pictures of both are shown on either side of the change.
        {"-c:v libx264 -qp 1 -bf 2 -x264-params b-adapt=0 -g 6 -pix_fmt yuv420p", kBT709, false},
        // In fragments, whose headers ('tfhd') say which description their samples take.
        {"-c:v prores_ks -profile:v 2", kBT709, true},
        {"-c:v libx264 -qp 1 -bf 2 -x264-params b-adapt=0 -g 6 -pix_fmt yuv420p", kBT601, true},
    };
    // The first atom after the fixed fields (some writers end the atoms with four zero bytes):
    // the kind, the primaries, the transfer, the matrix.
    const auto tagged = [](std::string description, const char* kind, const Matrix& matrix) {
        constexpr size_t kFixedFields = 86;
        description.insert(kFixedFields,
                           Atom("colr", kind + U16(1) + U16(1) +
                                            U16(matrix.name == kBT709.name ? 1 : 6) +
                                            (std::string_view(kind) == "nclx" ? U8(0) : "")));
        return description.replace(0, 4, U32(description.size()));
    };
    for (const auto& [codec, second, fragmented] : rows) {
        SCOPED_TRACE(codec + (fragmented ? ", in fragments" : ""));
        const Matrix first = second.name == kBT709.name ? kBT601 : kBT709;
        const std::filesystem::path made = mFolder / "made.mov";
        Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25"},
               fmt::format("{} -frames:v {}", codec, kFrames), {made.string()});
        ASSERT_EQ(ReadFile(made).find("colr"), std::string::npos);
        TestMovie movie = LoadMovie(made);
        TestTrack& track = movie.tracks.at(0);
        ASSERT_EQ(track.descriptions.size(), 1u);
        const std::string plain = track.descriptions[0];
        track.descriptions = {tagged(plain, "nclc", first), tagged(plain, "nclx", second)};
        for (size_t at = kFirstOfTheSecond; at < track.samples.size(); ++at)
            track.samples[at].description = 2;
        if (fragmented) {
            // The same samples, a fragment for each, whose headers name the second description
            // from the same sample on.
            Ffmpeg({"-i", made.string()},
                   "-c copy -movflags +frag_every_frame+empty_moov+default_base_moof",
                   {mPath.string()});
            const std::optional<std::string> described =
                WithFragmentDescriptions(ReadFile(mPath), track.descriptions, kFirstOfTheSecond);
            ASSERT_TRUE(described) << "each fragment is the base of its runs' data offsets";
            WriteFile(mPath, *described);
        } else {
            WriteMovie(mPath, movie);
        }
        // Whether each picture, in the order shown, is of the second description.
        std::vector<std::pair<int64_t, bool>> shown;
        int64_t decodeTime = 0;
        for (const TestSample& sample : track.samples) {
            shown.emplace_back(decodeTime + sample.compositionOffset, sample.description == 2);
            decodeTime += sample.duration;
        }
        std::ranges::sort(shown);

        SetFlag(LobrinClient::kDisabledFlag, "true");
        EXPECT_NE(ResultOf(mPath), 0) << "the native road alone";
        SetFlag(LobrinClient::kDisabledFlag, "false");
        const Movie opened(mPlugin, mPath);
        ASSERT_EQ(opened.GetFrameCount(), kFrames);
        EXPECT_EQ(opened.GetPixelFormats(),
                  (std::vector{SvPixelFormat::BGRA_4444_8u, SvPixelFormat::BGRA_4444_32f}));
        const FrameFormat bgra = EightBitRgbOf(opened);
        const FrameFormat floats = opened.ChooseFrameFormat(SvPixelFormat::BGRA_4444_32f);
        const auto converted = [&](const Matrix& by) {
            return Ffmpeg({"-i", mPath.string(), "-map", "0:v:0"},
                          fmt::format("-vf scale=in_color_matrix={}:in_range=tv:flags=bicubic+"
                                      "accurate_rnd+full_chroma_int+full_chroma_inp,format=bgra",
                                      by.name),
                          {"-f", "rawvideo", "-"});
        };
        const std::string byFirst = converted(first);
        const std::string bySecond = converted(second);
        const size_t frameSize = byFirst.size() / kFrames;
        ASSERT_EQ(frameSize, size_t(bgra.width) * size_t(bgra.height) * 4);
        for (const int frame : {4, 1, 5, 0, 3, 2}) {
            const bool isSecond = shown.at(size_t(frame)).second;
            const auto of = [&](const std::string& frames) {
                return std::string_view(frames).substr(size_t(frame) * frameSize, frameSize);
            };
            for (const FrameFormat& format : {bgra, floats}) {
                const std::string picture = format.pixelFormat == SvPixelFormat::BGRA_4444_32f
                                                ? EightBitOfFloats(ReadNow(opened, frame, format))
                                                : ReadNow(opened, frame, format);
                const double own = MeanDifference(picture, of(isSecond ? bySecond : byFirst));
                EXPECT_LT(own, 0.6) << frame;
                EXPECT_GT(MeanDifference(picture, of(isSecond ? byFirst : bySecond)), own + 1.5)
                    << frame;
            }
        }
    }
}

// A stream whose later parameter sets change its range, as a camera's stream cut together from two
// recordings does: the decoder keeps the pixel format of the first (yuvj420p of full range, or
// yuv420p), and each picture tells its own range. The pictures of video range after full ones came
// out 20 steps off ffmpeg's; each picture is now converted by its own range, of 4:2:0 and 4:2:2,
// in 8 bits and float, in any order.
TEST_F(ClientRoadColour, EachPictureIsConvertedByTheRangeThatItTells)
{
    constexpr int kPartFrames = 6;
    const struct
    {
        const char* name;
        const char* first;
        const char* later;
        const char* chroma = "yuv420p";
    } cases[] = {
        {"FullThenVideo", "pc", "tv"},
        {"VideoThenFull", "tv", "pc"},
        {"FullThenVideo422", "pc", "tv", "yuv422p"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::string joined;
        for (const char* range : {test.first, test.later}) {
            // Raw H.264 with its parameter sets before every key frame; the second part moves on.
            const std::filesystem::path part = mFolder / fmt::format("{}.h264", range);
            Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=98x68:r=25", "-ss",
                    joined.empty() ? "0" : "0.24"},
                   fmt::format("-frames:v {} -c:v libx264 -g 3 -bf 0 -pix_fmt {} -color_range {} "
                               "-colorspace bt709 -x264-params repeat-headers=1",
                               kPartFrames, test.chroma, range),
                   {part.string()});
            joined += ReadFile(part);
        }
        const std::filesystem::path stream = mFolder / "joined.h264";
        WriteFile(stream, joined);
        Ffmpeg({"-r", "25", "-i", stream.string()}, "-c copy -tag:v avc1", {mPath.string()});
        ASSERT_EQ(ProbeStreams(mPath, "color_range").at(0), test.first);
        const auto converted = [&](const char* range) {
            return Ffmpeg({"-i", mPath.string()},
                          fmt::format("-vf scale=in_color_matrix=bt709{}:flags=bicubic+"
                                      "accurate_rnd+full_chroma_int+full_chroma_inp,format=bgra",
                                      range),
                          {"-f", "rawvideo", "-"});
        };
        // By each picture's own range, and all by the first's.
        const std::string expected = converted("");
        const std::string byFirst =
            converted(std::string_view(test.first) == "pc" ? ":in_range=full" : ":in_range=tv");

        const Movie movie(mPlugin, mPath);
        ASSERT_EQ(movie.GetFrameCount(), 2 * kPartFrames);
        const FrameFormat bgra = movie.ChooseFrameFormat(SvPixelFormat::BGRA_4444_8u);
        const FrameFormat floats = movie.ChooseFrameFormat(SvPixelFormat::BGRA_4444_32f);
        const size_t frameSize = expected.size() / (2 * kPartFrames);
        ASSERT_EQ(frameSize, size_t(bgra.width) * size_t(bgra.height) * 4);
        for (const int frame : {9, 0, 11, 5, 6}) {
            SCOPED_TRACE(frame);
            const auto of = [&](const std::string& frames) {
                return std::string_view(frames).substr(size_t(frame) * frameSize, frameSize);
            };
            if (frame >= kPartFrames) {
                ASSERT_GT(LargestDifference(of(expected), of(byFirst), kPWFormat_BGRA_8u), 10);
            }
            EXPECT_LE(
                LargestDifference(ReadNow(movie, frame, bgra), of(expected), kPWFormat_BGRA_8u), 1);
            EXPECT_LE(LargestDifference(EightBitOfFloats(ReadNow(movie, frame, floats)),
                                        of(expected), kPWFormat_BGRA_8u),
                      1);
        }
    }
}

// Two recordings joined under two descriptions, each with its own parameter sets: the second
// changes the chroma, the depth or the range of the first. Each picture comes out in every layout
// offered as ffmpeg converts that recording's own pictures, in any order. A second description in
// a coding that the demuxer does not read beside the first (ProRes 4444 then 422 LT, H.264 then
// HEVC) gives no packets: its frames showed the first recording's last picture without a word,
// and are now refused, on their own and when read ahead, while the first recording's still read.
TEST_F(ClientRoadColour, EachDescriptionsPicturesAreConvertedByTheirOwnCoding)
{
    constexpr int kPartFrames = 4;
    const struct
    {
        const char* name;
        const char* encoder;
        const char* first;
        const char* later;
        bool laterRefused = false;
    } cases[] = {
        {"H264To422", "libx264", "-pix_fmt yuv420p", "-pix_fmt yuv422p"},
        {"H264To10Bit", "libx264", "-pix_fmt yuv420p", "-pix_fmt yuv420p10le"},
        {"H264ToFullRange", "libx264", "-pix_fmt yuv420p", "-pix_fmt yuv420p -color_range pc"},
        {"H264From422", "libx264", "-pix_fmt yuv422p10le", "-pix_fmt yuv420p"},
        {"HevcTo422", "libx265 -x265-params log-level=0", "-pix_fmt yuv420p",
         "-pix_fmt yuv422p10le"},
        {"ProResTo4444", "prores_ks", "-profile:v 2", "-profile:v 4 -pix_fmt yuv444p10le"},
        {"ProRes4444To422", "prores_ks", "-profile:v 4 -pix_fmt yuva444p10le", "-profile:v 1",
         true},
        {"H264ThenHevc", "libx264", "-pix_fmt yuv420p",
         "-pix_fmt yuv420p -c:v libx265 -x265-params log-level=0 -tag:v hvc1", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TestMovie joined;
        std::vector<std::string> expected; // each picture, by the layouts read below in turn
        for (const char* coding : {test.first, test.later}) {
            const std::filesystem::path part = mFolder / "part.mov";
            Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=98x68:r=25", "-ss",
                    joined.tracks.empty() ? "0" : "0.32"},
                   fmt::format("-frames:v {} -c:v {} -g 2 -bf 0 {} -colorspace bt709 "
                               "-color_primaries bt709 -color_trc bt709",
                               kPartFrames, test.encoder, coding),
                   {part.string()});
            TestMovie movie = LoadMovie(part);
            ASSERT_EQ(movie.tracks.at(0).samples.size(), size_t(kPartFrames));
            if (joined.tracks.empty()) {
                joined = movie;
            } else {
                TestTrack& track = joined.tracks.at(0);
                track.descriptions.push_back(movie.tracks.at(0).descriptions.at(0));
                for (TestSample sample : movie.tracks.at(0).samples) {
                    sample.description = 2;
                    track.samples.push_back(sample);
                }
            }
            for (const char* filter :
                 {"scale=in_color_matrix=bt709:flags=bicubic+accurate_rnd+full_chroma_int+"
                  "full_chroma_inp,format=bgra",
                  "scale=flags=bicubic:out_range=tv,format=yuv420p"}) {
                const std::string frames = Ffmpeg(
                    {"-i", part.string()}, fmt::format("-vf {}", filter), {"-f", "rawvideo", "-"});
                for (int frame = 0; frame < kPartFrames; ++frame)
                    expected.push_back(frames.substr(size_t(frame) * frames.size() / kPartFrames,
                                                     frames.size() / kPartFrames));
            }
        }
        joined.tracks.at(0).edits.clear();
        WriteMovie(mPath, joined);

        const Movie movie(mPlugin, mPath);
        ASSERT_EQ(movie.GetFrameCount(), 2 * kPartFrames);
        // 8-bit RGB, and the 4:2:0 layout where it is offered first.
        std::vector<FrameFormat> formats = {EightBitRgbOf(movie)};
        if (movie.GetPixelFormats().at(0) == SvPixelFormat::YUV_420_Planar_8u_709)
            formats.push_back(movie.ChooseFrameFormat(SvPixelFormat::YUV_420_Planar_8u_709));
        for (const int frame : {5, 0, 7, 2, 4, 3}) {
            if (test.laterRefused && frame >= kPartFrames) {
                EXPECT_TRUE(ReadNow(movie, frame, formats[0]).empty()) << frame;
                EXPECT_TRUE(BytesOf(ReadAhead(movie, {frame}, formats[0]).front()).empty())
                    << frame;
                continue;
            }
            for (size_t layout = 0; layout < formats.size(); ++layout) {
                SCOPED_TRACE(fmt::format("frame {}, layout {}", frame, layout));
                const size_t at = size_t(frame / kPartFrames * 2 * kPartFrames) +
                                  layout * kPartFrames + size_t(frame % kPartFrames);
                EXPECT_LE(LargestDifference(ReadNow(movie, frame, formats[layout]), expected.at(at),
                                            kPWFormat_BGRA_8u),
                          1);
            }
        }
    }
}

// Recordings joined under descriptions of their own, the second in a coding that the demuxer does
// not read beside the first: its frames are refused wherever they fall, last too, and a third
// recording's, of the first's coding again, read as ffmpeg decodes that recording; with B
// pictures, at a time scale of their own, under edits that begin and end inside the recordings
// (half a picture into the second, whose frame is refused and the first's last frame served),
// each frame read on its own and all ahead in one run over the seams; ProRes 4444 then 422 too.
TEST_F(ClientRoadColour, FramesOfADescriptionThatTheDemuxerLeavesOutAreRefusedAcrossEdits)
{
    constexpr int kPartFrames = 4;
    const std::string h264 = "-c:v libx264 -pix_fmt yuv420p";
    const std::string hevc = "-c:v libx265 -x265-params log-level=0 -pix_fmt yuv420p -tag:v hvc1";
    const std::string prores4444 = "-c:v prores_ks -profile:v 4 -pix_fmt yuv444p10le";
    const std::string prores422 = "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le";
    const struct
    {
        const char* name;
        std::vector<std::string> parts;
        int editFirst = -1; ///< the first picture that the edit shows; none where negative
        int editFrames = 0;
        int editTenths = 0; ///< of a frame, that the edit lasts beyond its frames
    } cases[] = {
        {"EditedOverBothSeams", {h264, hevc, h264}, 2, 8},
        {"LeftOutLast", {h264, hevc}},
        {"EditedIntoTheLast", {h264, hevc}, 1, 5},
        {"ProResEditedIntoTheLast", {prores4444, prores422}, 0, 5},
        {"ProResEditedHalfIntoTheLast", {prores4444, prores422}, 0, 4, 5},
        {"ProResEditedFurtherIntoTheLast", {prores4444, prores422}, 1, 5, 5},
        {"EditedHalfIntoTheLast", {h264, hevc}, 1, 3, 5},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TestMovie joined;
        std::vector<std::string> expected; // each picture in BGRA
        int32_t firstShown = 0;
        for (const std::string& coding : test.parts) {
            const std::filesystem::path part = mFolder / "part.mov";
            Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=98x68:r=25", "-ss",
                    fmt::format("{}", 0.32 * double(expected.size() / kPartFrames))},
                   fmt::format("-frames:v {} {} -g 4 -bf 2 -video_track_timescale 90000 "
                               "-colorspace bt709 -color_primaries bt709 -color_trc bt709",
                               kPartFrames, coding),
                   {part.string()});
            TestMovie movie = LoadMovie(part);
            ASSERT_EQ(movie.tracks.at(0).samples.size(), size_t(kPartFrames));
            if (joined.tracks.empty()) {
                joined = movie;
                firstShown = joined.tracks.at(0).edits.empty()
                                 ? 0
                                 : joined.tracks.at(0).edits.at(0).mediaTime;
            } else {
                TestTrack& track = joined.tracks.at(0);
                track.descriptions.push_back(movie.tracks.at(0).descriptions.at(0));
                for (TestSample sample : movie.tracks.at(0).samples) {
                    sample.description = uint32_t(track.descriptions.size());
                    track.samples.push_back(sample);
                }
            }
            const std::string frames =
                Ffmpeg({"-i", part.string()},
                       "-vf scale=in_color_matrix=bt709:flags=bicubic+accurate_rnd+full_chroma_int+"
                       "full_chroma_inp,format=bgra",
                       {"-f", "rawvideo", "-"});
            for (int frame = 0; frame < kPartFrames; ++frame)
                expected.push_back(frames.substr(size_t(frame) * frames.size() / kPartFrames,
                                                 frames.size() / kPartFrames));
        }
        TestTrack& track = joined.tracks.at(0);
        track.edits.clear();
        if (test.editFirst >= 0)
            track.edits.push_back(
                {.duration =
                     uint32_t(joined.timeScale * (10 * test.editFrames + test.editTenths) / 250),
                 .mediaTime = firstShown + int32_t(track.timeScale * test.editFirst / 25)});
        WriteMovie(mPath, joined);

        const Movie movie(mPlugin, mPath);
        const int skipped = std::max(test.editFirst, 0);
        const int count = test.editFirst >= 0 ? test.editFrames + (test.editTenths > 0 ? 1 : 0)
                                              : int(test.parts.size()) * kPartFrames;
        ASSERT_EQ(movie.GetFrameCount(), count);
        const FrameFormat format = EightBitRgbOf(movie);
        std::vector<int32_t> all(static_cast<size_t>(count));
        std::iota(all.begin(), all.end(), 0);
        const std::vector<TV::VideoFrameRef> ahead = ReadAhead(movie, all, format);
        for (int frame = count - 1; frame >= 0; --frame) {
            SCOPED_TRACE(fmt::format("frame {}", frame));
            const int picture = frame + skipped;
            const std::string now = ReadNow(movie, frame, format);
            if (picture / kPartFrames == 1) {
                EXPECT_TRUE(now.empty());
                EXPECT_TRUE(BytesOf(ahead.at(size_t(frame))).empty());
                continue;
            }
            EXPECT_LE(LargestDifference(now, expected.at(size_t(picture)), kPWFormat_BGRA_8u), 1);
            EXPECT_LE(LargestDifference(BytesOf(ahead.at(size_t(frame))),
                                        expected.at(size_t(picture)), kPWFormat_BGRA_8u),
                      1);
        }
    }
}

} // namespace
} // namespace Testing
