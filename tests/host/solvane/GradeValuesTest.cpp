// solvane grade: the values that the engine grades are the source's own, whatever its layout: an
// n-bit sample v as v / (2^n - 1), YUV through its matrix. Seen in grade's raw float output, with
// an identity cube against ffmpeg's decoding of the same movie, and with a steep cube against
// OpenColorIO. Sources of 8 bits to a sample, and of 10 to 16 made from a picture of 16 bits, so
// that a way through fewer bits would show.
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/TestMovie.h"

#include <OpenColorIO/OpenColorIO.h>
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>

using namespace Testing;
namespace OCIO = OCIO_NAMESPACE;

namespace {

// v210 is made only of even widths, and ffmpeg reads uncompressed rows of an odd number of bytes
// as if they were padded.
constexpr int kWidth = 66, kHeight = 35;
constexpr size_t kPixels = size_t(kWidth) * kHeight;

/// Every code of each channel somewhere, the channels apart, and alpha of its own.
constexpr const char* kPattern =
    "color=black:size=66x35,format=rgba,geq=r='mod(X*7+Y*3\\,256)':g='mod(X*3+Y*11\\,256)':"
    "b='mod(X*13+Y*5\\,256)':a='mod(X*5+Y*17\\,256)'";

/// A picture of 16 bits to a sample, RGBA, that no picture of fewer bits gives: every bit of every
/// channel varies, the channels apart. ffmpeg reads it as raw rgba64le.
std::string DeepPattern()
{
    std::string bytes;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (const int sample :
                 {x * 1009 + y * 313, x * 211 + y * 2003, x * 3001 + y * 97, x * 577 + y * 1201}) {
                bytes += char(sample & 0xFF);
                bytes += char(sample >> 8 & 0xFF);
            }
    return bytes;
}

using Rgba = std::array<double, 4>;

/// The luma weights of red and blue: Kr and Kb.
constexpr std::array<double, 2> kBT601 = {0.299, 0.114}, kBT709 = {0.2126, 0.0722},
                                kBT2020 = {0.2627, 0.0593};

/// R', G', B' of video-range YUV by the matrix of BT.601, or of the weights given.
std::array<double, 3> FromVideoRange(double y, double cb, double cr, int bits,
                                     std::array<double, 2> weights = kBT601)
{
    const auto [kr, kb] = weights;
    const double step = 1 << (bits - 8);
    const double luma = (y - 16 * step) / (219 * step);
    const double blueDifference = (cb - 128 * step) / (224 * step);
    const double redDifference = (cr - 128 * step) / (224 * step);
    const double red = luma + 2 * (1 - kr) * redDifference;
    const double blue = luma + 2 * (1 - kb) * blueDifference;
    return {red, (luma - kr * red - kb * blue) / (1 - kr - kb), blue};
}

template <class Sample>
Sample SampleAt(const std::string& bytes, size_t index)
{
    Sample sample;
    std::memcpy(&sample, bytes.data() + index * sizeof sample, sizeof sample);
    return sample;
}

/// Planes as ffmpeg decodes them, of `bits` to a sample: a byte each for 8, two for more.
struct Planes
{
    std::string bytes;
    int bits;

    double operator()(size_t index) const
    {
        return bits == 8 ? double(SampleAt<uint8_t>(bytes, index))
                         : double(SampleAt<uint16_t>(bytes, index));
    }
};

class GradeValues : public testing::Test
{
protected:
    /// From the 8-bit pattern, or from the deep one, or from another picture of ffmpeg's.
    std::filesystem::path MakeSource(const std::string& name, const std::string& codec,
                                     bool deep = false, const std::string& picture = kPattern) const
    {
        const auto movie = mFolder / name;
        const auto deepPicture = mFolder / "deep.rgba64";
        if (deep && !exists(deepPicture))
            std::ofstream(deepPicture, std::ios::binary) << DeepPattern();
        std::vector<std::string> line = {"ffmpeg", "-loglevel", "error", "-f",
                                         "lavfi",  "-i",        picture};
        if (deep)
            line = {"ffmpeg",   "-loglevel", "error",
                    "-f",       "rawvideo",  "-pix_fmt",
                    "rgba64le", "-s",        fmt::format("{}x{}", kWidth, kHeight),
                    "-i",       deepPicture};
        line.insert(line.end(), {"-frames:v", "1"});
        for (size_t at = 0; at != std::string::npos;) {
            const size_t end = codec.find(' ', at);
            line.push_back(codec.substr(at, end == std::string::npos ? end : end - at));
            at = end == std::string::npos ? end : end + 1;
        }
        line.push_back(movie);
        ToolOutput(line);
        return movie;
    }

    /// ffmpeg's own decoding of the movie, in `layout`.
    static std::string Decoded(const std::filesystem::path& movie, const char* layout)
    {
        return ToolOutput({"ffmpeg", "-loglevel", "error", "-i", movie, "-f", "rawvideo",
                           "-pix_fmt", layout, "-"});
    }

    /// A cube of `points` to an edge whose entries are `curve` of each channel's position.
    std::filesystem::path WriteCube(uint32_t points, float (*curve)(double)) const
    {
        const auto path = mFolder / fmt::format("{}.cube", mCubes++);
        std::ofstream cube(path);
        cube << "LUT_3D_SIZE " << points << '\n';
        for (uint32_t i = 0; i < points * points * points; ++i) {
            const uint32_t index[] = {i % points, i / points % points, i / points / points};
            for (const uint32_t channel : index)
                cube << fmt::format("{} ", curve(channel / (points - 1.0)));
            cube << '\n';
        }
        return path;
    }

    /// R, G, B, A of each pixel as the engine graded it, from grade's raw floats B, G, R, A. On the
    /// native road, or on the client's for a source that only it serves.
    static std::vector<Rgba> Graded(const std::filesystem::path& movie,
                                    const std::filesystem::path& cube, bool native = true,
                                    size_t count = kPixels)
    {
        std::vector<std::string> line = {
            BinFolder() / "solvane", "grade", movie, "--look", cube, "-o", "-"};
        if (native)
            line.insert(line.begin() + 1, "--no-fallback");
        const ToolResult result = RunTool(line);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out.size(), count * 4 * sizeof(float));
        std::vector<Rgba> pixels(result.out.size() / 4 / sizeof(float));
        for (size_t i = 0; i < pixels.size(); ++i)
            for (const size_t channel : {0, 1, 2, 3})
                pixels[i][channel] =
                    SampleAt<float>(result.out, 4 * i + (channel < 3 ? 2 - channel : 3));
        return pixels;
    }

    /// The movie as ffmpeg decodes it into planes of `layout`, of `bits` to a sample, and each of
    /// its `pixels` pixels as the engine grades it through `cube` (see Graded).
    static std::pair<Planes, std::vector<Rgba>> DecodedAndGraded(const std::filesystem::path& movie,
                                                                 const char* layout, int bits,
                                                                 const std::filesystem::path& cube,
                                                                 bool native, size_t pixels)
    {
        return {Planes{Decoded(movie, layout), bits}, Graded(movie, cube, native, pixels)};
    }

    ScratchFolder mFolder;
    mutable int mCubes = 0;
};

/// Where a cube's lookups stop short of its last entry (at N - 1.01 of N - 1) and what is outside
/// its domain: no comparison is made there.
bool IsInsideCube(double value, uint32_t points)
{
    return value >= 0 && value <= 1 - 0.03 / (points - 1);
}

TEST_F(GradeValues, EverySourceReachesTheEngineAsItsOwnValues)
{
    // Each case: how the movie is made, the layout in which ffmpeg decodes it, and how that gives
    // R, G, B, A of pixel i.
    using Expect = std::function<Rgba(const std::string&, size_t)>;
    const auto rgba8 = [](const std::string& rgba, size_t i) {
        return Rgba{
            SampleAt<uint8_t>(rgba, 4 * i) / 255.0, SampleAt<uint8_t>(rgba, 4 * i + 1) / 255.0,
            SampleAt<uint8_t>(rgba, 4 * i + 2) / 255.0, SampleAt<uint8_t>(rgba, 4 * i + 3) / 255.0};
    };
    const auto rgb8 = [](const std::string& rgb, size_t i) {
        return Rgba{SampleAt<uint8_t>(rgb, 3 * i) / 255.0,
                    SampleAt<uint8_t>(rgb, 3 * i + 1) / 255.0,
                    SampleAt<uint8_t>(rgb, 3 * i + 2) / 255.0, 1};
    };
    // 4:2:2 planes of 8 bits (from U, Y, V, Y) or of 10 in 16 (from v210): each pair of pixels
    // has one chroma sample, which both take.
    const auto yuv422 = []<class Sample>(Sample, int bits) {
        return [bits](const std::string& planes, size_t i) {
            const size_t chroma = i / kWidth * ((kWidth + 1) / 2) + i % kWidth / 2;
            const size_t chromaPlane = kPixels + chroma,
                         secondPlane = chromaPlane + (kWidth + 1) / 2 * kHeight;
            const auto [r, g, b] =
                FromVideoRange(SampleAt<Sample>(planes, i), SampleAt<Sample>(planes, chromaPlane),
                               SampleAt<Sample>(planes, secondPlane), bits);
            return Rgba{r, g, b, 1};
        };
    };
    const Expect v210 = yuv422(uint16_t{}, 10), yuv8 = yuv422(uint8_t{}, 8);
    // 10-bit RGB in planes G, B, R. The importer takes r210's words as video range: each v
    // becomes the 10-bit (v - 64) * 1024 / 876, cut toward zero and kept within 0 to 1023; R10k's
    // are full range.
    const auto rgb10 = [](bool videoRange) {
        return [videoRange](const std::string& planes, size_t i) {
            const auto value = [&](size_t plane) {
                const int v = SampleAt<uint16_t>(planes, plane * kPixels + i);
                return (videoRange ? std::clamp((v - 64) * 1024 / 876, 0, 1023) : v) / 1023.0;
            };
            return Rgba{value(2), value(0), value(1), 1};
        };
    };
    const auto rgba16 = [](const std::string& rgba, size_t i) {
        Rgba pixel;
        for (const size_t channel : {0, 1, 2, 3})
            pixel[channel] = SampleAt<uint16_t>(rgba, 4 * i + channel) / 65535.0;
        return pixel;
    };
    // 16-bit RGB in planes G, B, R, as the decoder gives it: no scaler between.
    const auto rgb16 = [](const std::string& planes, size_t i) {
        const auto value = [&](size_t plane) {
            return SampleAt<uint16_t>(planes, plane * kPixels + i) / 65535.0;
        };
        return Rgba{value(2), value(0), value(1), 1};
    };
    const auto prores = [](const std::string& planes, size_t i) {
        const auto sample = [&](size_t plane) {
            return SampleAt<uint16_t>(planes, plane * kPixels + i);
        };
        const auto [r, g, b] = FromVideoRange(sample(0), sample(1), sample(2), 12);
        return Rgba{r, g, b, sample(3) / 4095.0};
    };
    // Sources of 16 bits are served only on the movie client's road: in uncompressed RGB there
    // is no other, and PNG's on the native road is 8-bit BGRA.
    const struct
    {
        const char* name;
        const char* codec;
        const char* layout;
        Expect expect;
        bool deep = false;
        bool native = true;
    } cases[] = {
        {"png.mov", "-c:v png -pix_fmt rgba", "rgba", rgba8},
        {"rgb.mov", "-c:v rawvideo -pix_fmt rgb24", "rgb24", rgb8},
        {"argb.mov", "-c:v rawvideo -pix_fmt argb", "rgba", rgba8},
        {"2vuy.mov", "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy", "yuv422p", yuv8},
        {"v210.mov", "-pix_fmt yuv422p10le -c:v v210", "yuv422p10le", v210},
        {"deep-v210.mov", "-pix_fmt yuv422p10le -c:v v210", "yuv422p10le", v210, true},
        {"r210.mov", "-c:v r210", "gbrp10le", rgb10(true), true},
        {"r10k.mov", "-c:v r10k", "gbrp10le", rgb10(false), true},
        {"prores.mov", "-pix_fmt yuva444p10le -c:v prores_ks -profile:v 4444", "yuva444p12le",
         prores},
        {"deep-prores.mov", "-pix_fmt yuva444p10le -c:v prores_ks -profile:v 4444", "yuva444p12le",
         prores, true},
        {"b48r.mov", "-c:v rawvideo -pix_fmt rgb48be", "rgba64le", rgba16, true, false},
        {"ffv1.mov", "-c:v ffv1 -pix_fmt gbrap16le", "rgba64le", rgba16, true, false},
        {"opaque-ffv1.mov", "-c:v ffv1 -pix_fmt gbrp16le", "gbrp16le", rgb16, true, false},
    };
    constexpr uint32_t kPoints = 65;
    const auto cube = WriteCube(kPoints, [](double x) { return float(x); });
    // 16-bit ARGB, which ffmpeg does not write into a movie: the deep pattern, big-endian.
    const std::string deep = DeepPattern();
    std::string argb;
    for (size_t sample = 0; sample < deep.size() / 2; ++sample) {
        const size_t from = (sample & ~size_t{3}) + (sample % 4 + 3) % 4;
        argb += {deep[2 * from + 1], deep[2 * from]};
    }
    Testing::TestMovie b64a;
    b64a.tracks.push_back(Testing::VideoTrack("b64a", kWidth, kHeight, {argb}, 64));
    const auto argbMovie = Testing::WriteMovie(mFolder / "b64a.mov", b64a);
    {
        SCOPED_TRACE("b64a.mov");
        const std::vector<Rgba> graded = Graded(argbMovie, cube, false);
        ASSERT_EQ(graded.size(), kPixels);
        const std::string reference = Decoded(argbMovie, "rgba64le");
        // ffmpeg reads the movie as it was written.
        EXPECT_TRUE(reference == deep);
        double largest = 0;
        for (size_t i = 0; i < kPixels; ++i) {
            const Rgba expected = rgba16(reference, i);
            for (size_t channel = 0; channel < 4; ++channel)
                if (channel == 3 || IsInsideCube(expected[channel], kPoints))
                    largest = std::max(largest, std::abs(graded[i][channel] - expected[channel]));
        }
        EXPECT_LE(largest, 1e-6);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto movie = MakeSource(c.name, c.codec, c.deep);
        const std::string reference = Decoded(movie, c.layout);
        const std::vector<Rgba> graded = Graded(movie, cube, c.native);
        ASSERT_EQ(graded.size(), kPixels);
        double largest = 0;
        size_t compared = 0;
        for (size_t i = 0; i < kPixels; ++i) {
            const Rgba expected = c.expect(reference, i);
            for (size_t channel = 0; channel < 4; ++channel) {
                // Alpha does not go through the cube.
                if (channel < 3 && !IsInsideCube(expected[channel], kPoints))
                    continue;
                largest = std::max(largest, std::abs(graded[i][channel] - expected[channel]));
                ++compared;
            }
        }
        EXPECT_LE(largest, 1e-6);
        EXPECT_GT(compared, kPixels * 3);
    }
}

// Pictures of more than 576 rows are of high definition, and their YUV is BT.709's.
TEST_F(GradeValues, TallYuvGoesThroughTheMatrixOfBT709)
{
    constexpr int kTallWidth = 34, kTallHeight = 578;
    constexpr size_t kTallPixels = size_t(kTallWidth) * kTallHeight;
    constexpr uint32_t kPoints = 65;
    const auto cube = WriteCube(kPoints, [](double x) { return float(x); });
    const std::string tallPicture = fmt::format("testsrc2=size={}x{}", kTallWidth, kTallHeight);
    const struct
    {
        const char* name;
        const char* codec;
        const char* layout;
        int bits;
    } cases[] = {
        {"uyv7.mov", "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy", "yuv422p", 8},
        {"v211.mov", "-pix_fmt yuv422p10le -c:v v210", "yuv422p10le", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto movie = MakeSource(c.name, c.codec, false, tallPicture);
        const auto [sample, graded] =
            DecodedAndGraded(movie, c.layout, c.bits, cube, true, kTallPixels);
        ASSERT_EQ(graded.size(), kTallPixels);
        double largest = 0;
        for (size_t i = 0; i < kTallPixels; ++i) {
            const size_t chroma = i / kTallWidth * (kTallWidth / 2) + i % kTallWidth / 2;
            const auto rgb = FromVideoRange(sample(i), sample(kTallPixels + chroma),
                                            sample(kTallPixels * 3 / 2 + chroma), c.bits, kBT709);
            for (size_t channel = 0; channel < 3; ++channel)
                if (IsInsideCube(rgb[channel], kPoints))
                    largest = std::max(largest, std::abs(graded[i][channel] - rgb[channel]));
        }
        EXPECT_LE(largest, 1e-6);
    }
}

// A movie that names its matrix reaches the engine through it on the movie client's road,
// whatever its height: a solid colour graded by an identity cube comes out as the formulas of
// BT.601, BT.709 and BT.2020 give it from ffmpeg's decoded samples, and more than two 8-bit steps
// from what the matrix of its height gives.
TEST_F(GradeValues, ATaggedMovieReachesTheEngineThroughItsOwnMatrix)
{
    constexpr uint32_t kPoints = 65;
    const auto cube = WriteCube(kPoints, [](double x) { return float(x); });
    const struct
    {
        const char* name;
        const char* codec;
        const char* layout;
        int width, height, bits;
        std::array<double, 2> named, byHeight;
    } cases[] = {
        {"601hd.mov", "-c:v libx264 -qp 0 -pix_fmt yuv420p -colorspace smpte170m", "yuv420p", 1280,
         720, 8, kBT601, kBT709},
        {"709sd.mov", "-c:v libx264 -qp 0 -pix_fmt yuv420p -colorspace bt709", "yuv420p", 720, 480,
         8, kBT709, kBT601},
        {"2020hd.mov",
         "-c:v libx265 -x265-params log-level=none:lossless=1 -pix_fmt yuv420p10le -colorspace "
         "bt2020nc -tag:v hvc1",
         "yuv420p10le", 1280, 720, 10, kBT2020, kBT709},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t pixels = size_t(c.width) * c.height;
        const auto movie = MakeSource(
            c.name, c.codec, false, fmt::format("color=c=0x30A0E0:size={}x{}", c.width, c.height));
        const auto [sample, graded] =
            DecodedAndGraded(movie, c.layout, c.bits, cube, false, pixels);
        ASSERT_EQ(graded.size(), pixels);
        const Rgba& middle = graded[pixels / 2 + size_t(c.width) / 2];
        double own = 0, other = 0;
        const auto rgb =
            FromVideoRange(sample(0), sample(pixels), sample(pixels * 5 / 4), c.bits, c.named);
        const auto byHeight =
            FromVideoRange(sample(0), sample(pixels), sample(pixels * 5 / 4), c.bits, c.byHeight);
        for (size_t channel = 0; channel < 3; ++channel) {
            own = std::max(own, std::abs(middle[channel] - rgb[channel]));
            other = std::max(other, std::abs(middle[channel] - byHeight[channel]));
        }
        EXPECT_LE(own, 1e-6);
        EXPECT_GT(other * 255, 2.0);
    }
}

/// The value at (x, y), a pixel of a picture `width` by `height`, of a plane of chroma subsampled
/// by `shiftX` and `shiftY`, as ffmpeg's scaler interpolates it into RGB: its bicubic kernel
/// (B = 0, C = 0.6), each chroma sample centred on the luma that it covers, a tap beyond an edge
/// taken as the sample at the edge (but left out before the first that lies more than one and a
/// half samples away, the others making up its weight), and the sums across a row held below the
/// top of the range of `bits`.
double ScalersChroma(const std::function<double(size_t x, size_t y)>& sample, int width, int height,
                     int shiftX, int shiftY, int bits, int x, int y)
{
    const auto taps = [](int to, int shift, int at) {
        std::vector<std::pair<int, double>> taken;
        const int from = (to + (1 << shift) - 1) >> shift;
        if (!shift)
            return std::vector<std::pair<int, double>>{{at, 1.0}};
        const double position = (at + 0.5) * from / to - 0.5;
        double sum = 0;
        for (int k = int(std::floor(position)) - 1; k <= int(std::floor(position)) + 2; ++k) {
            const double d = std::abs(position - k);
            if (k < 0 && d > 1.5)
                continue;
            const double w = d < 1 ? 1.4 * d * d * d - 2.4 * d * d + 1
                                   : -0.6 * d * d * d + 3 * d * d - 4.8 * d + 2.4;
            taken.emplace_back(std::clamp(k, 0, from - 1), w);
            sum += w;
        }
        for (auto& tap : taken)
            tap.second /= sum;
        return taken;
    };
    const double bound = std::ldexp((1 << 15) - 1, bits - 15);
    double value = 0;
    for (const auto& [row, rowWeight] : taps(height, shiftY, y)) {
        double across = 0;
        for (const auto& [column, weight] : taps(width, shiftX, x))
            across += weight * sample(size_t(column), size_t(row));
        value += rowWeight * std::min(across, bound);
    }
    return value;
}

// Decoded YUV of every depth, chroma subsampling and range reaches the engine as the formulas of
// its named matrix give it from ffmpeg's decoded planes, on the road that serves each codec: white
// of video range is 1 and black 0, with nothing of a scaler's rounding between, and subsampled
// chroma interpolated as the scaler does.
TEST_F(GradeValues, DecodedYuvOfEveryLayoutReachesTheEngineThroughItsMatrixExactly)
{
    constexpr int kEvenHeight = kHeight - 1;
    constexpr size_t kPixels = size_t(kWidth) * kEvenHeight;
    constexpr uint32_t kPoints = 65;
    const auto cube = WriteCube(kPoints, [](double x) { return float(x); });
    const struct
    {
        const char* name;
        const char* codec;
        const char* layout;
        int bits, chromaShiftX, chromaShiftY;
        bool fullRange, native, deep;
        std::array<double, 2> matrix;
    } cases[] = {
        {"h264.mov", "-c:v libx264 -pix_fmt yuv420p -colorspace bt709", "yuv420p", 8, 1, 1, false,
         false, false, kBT709},
        {"h264full.mov", "-c:v libx264 -pix_fmt yuvj420p -color_range pc -colorspace smpte170m",
         "yuvj420p", 8, 1, 1, true, false, false, kBT601},
        {"h264_422.mov", "-c:v libx264 -pix_fmt yuv422p10le -colorspace bt2020nc", "yuv422p10le",
         10, 1, 0, false, false, true, kBT2020},
        {"h264_444.mov", "-c:v libx264 -pix_fmt yuv444p10le -color_range pc -colorspace bt709",
         "yuv444p10le", 10, 0, 0, true, false, true, kBT709},
        {"hevc10.mov",
         "-c:v libx265 -x265-params log-level=none -pix_fmt yuv420p10le -colorspace bt709 -tag:v "
         "hvc1",
         "yuv420p10le", 10, 1, 1, false, false, true, kBT709},
        {"hevc12.mov",
         "-c:v libx265 -x265-params log-level=none -pix_fmt yuv444p12le -colorspace bt2020nc "
         "-tag:v hvc1",
         "yuv444p12le", 12, 0, 0, false, false, true, kBT2020},
        {"prores2020.mov",
         "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -color_primaries bt2020 -colorspace "
         "bt2020nc -color_trc arib-std-b67",
         "yuv422p10le", 10, 1, 0, false, true, true, kBT2020},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 4:2:0 of H.264 and HEVC is made only of even heights.
        const auto movie = MakeSource(c.name, std::string(c.codec) + " -vf crop=66:34:0:0", c.deep);
        const auto [sample, graded] =
            DecodedAndGraded(movie, c.layout, c.bits, cube, c.native, kPixels);
        ASSERT_EQ(graded.size(), kPixels);
        const size_t chromaWidth = size_t(kWidth + (1 << c.chromaShiftX) - 1) >> c.chromaShiftX;
        const size_t chromaHeight = size_t(kEvenHeight) >> c.chromaShiftY;
        const size_t chromaPixels = chromaWidth * chromaHeight;
        ASSERT_EQ(sample.bytes.size(), (kPixels + 2 * chromaPixels) * (c.bits > 8 ? 2 : 1));
        const double most = (1 << c.bits) - 1;
        const auto [kr, kb] = c.matrix;
        double largest = 0;
        for (size_t i = 0; i < kPixels; ++i) {
            const auto chromaOf = [&](size_t plane) {
                return ScalersChroma(
                    [&](size_t x, size_t y) { return sample(plane + y * chromaWidth + x); }, kWidth,
                    kEvenHeight, c.chromaShiftX, c.chromaShiftY, c.bits, int(i % kWidth),
                    int(i / kWidth));
            };
            const double y = sample(i), cb = chromaOf(kPixels),
                         cr = chromaOf(kPixels + chromaPixels);
            std::array<double, 3> rgb;
            if (c.fullRange) {
                const double half = 1 << (c.bits - 1);
                const double luma = y / most, red = luma + 2 * (1 - kr) * (cr - half) / most,
                             blue = luma + 2 * (1 - kb) * (cb - half) / most;
                rgb = {red, (luma - kr * red - kb * blue) / (1 - kr - kb), blue};
            } else {
                rgb = FromVideoRange(y, cb, cr, c.bits, c.matrix);
            }
            for (size_t channel = 0; channel < 3; ++channel)
                if (IsInsideCube(rgb[channel], kPoints))
                    largest = std::max(largest, std::abs(graded[i][channel] - rgb[channel]));
        }
        EXPECT_LE(largest, 1e-6);
    }
}

// DV is decoded by the host, into planes of 4:2:0 (625 lines) or 4:1:1 (525 lines), and those
// planes reach the engine through BT.601's matrix, each pixel with the chroma that covers it.
TEST_F(GradeValues, DvGoesThroughTheMatrixOfItsDecodedPlanes)
{
    constexpr uint32_t kPoints = 65;
    const auto cube = WriteCube(kPoints, [](double x) { return float(x); });
    const struct
    {
        const char* name;
        const char* codec;
        const char* layout;
        int width, height, chromaWidth, chromaHeight;
    } cases[] = {
        {"dv625.mov", "-c:v dvvideo -pix_fmt yuv420p -r 25", "yuv420p", 720, 576, 360, 288},
        {"dv525.mov", "-c:v dvvideo -pix_fmt yuv411p -r 30000/1001", "yuv411p", 720, 480, 180, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t pixels = size_t(c.width) * c.height;
        const size_t chromaPixels = size_t(c.chromaWidth) * c.chromaHeight;
        const auto movie = MakeSource(c.name, c.codec, false,
                                      fmt::format("testsrc2=size={}x{}", c.width, c.height));
        const std::string planes = Decoded(movie, c.layout);
        ASSERT_EQ(planes.size(), pixels + 2 * chromaPixels);
        const std::vector<Rgba> graded = Graded(movie, cube, true, pixels);
        ASSERT_EQ(graded.size(), pixels);
        double largest = 0;
        for (size_t i = 0; i < pixels; ++i) {
            const size_t x = i % c.width, y = i / c.width;
            const size_t chroma =
                y * c.chromaHeight / c.height * c.chromaWidth + x * c.chromaWidth / c.width;
            const auto rgb = FromVideoRange(
                SampleAt<uint8_t>(planes, i), SampleAt<uint8_t>(planes, pixels + chroma),
                SampleAt<uint8_t>(planes, pixels + chromaPixels + chroma), 8);
            for (size_t channel = 0; channel < 3; ++channel)
                if (IsInsideCube(rgb[channel], kPoints))
                    largest = std::max(largest, std::abs(graded[i][channel] - rgb[channel]));
        }
        EXPECT_LE(largest, 1e-6);
    }
}

/// The encoding of SMPTE ST 2084 (PQ) of a linear value, 1 being 10,000 cd/m2.
float Pq(double linear)
{
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096,
                     c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double power = std::pow(linear, m1);
    return float(std::pow((c1 + c2 * power) / (1 + c3 * power), m2));
}

// Steepest near black, where an input that is off by a little is graded off by much.
TEST_F(GradeValues, APqCubeOverEightBitsAgreesWithOpenColorIO)
{
    constexpr uint32_t kPoints = 33;
    const auto cubePath = WriteCube(kPoints, Pq);
    const auto lut = OCIO::Lut3DTransform::Create(kPoints);
    lut->setInterpolation(OCIO::INTERP_LINEAR);
    for (uint32_t r = 0; r < kPoints; ++r)
        for (uint32_t g = 0; g < kPoints; ++g)
            for (uint32_t b = 0; b < kPoints; ++b) {
                const auto at = [](uint32_t i) { return Pq(i / (kPoints - 1.0)); };
                lut->setValue(r, g, b, at(r), at(g), at(b));
            }
    const auto processor = OCIO::Config::CreateRaw()->getProcessor(lut)->getOptimizedCPUProcessor(
        OCIO::OPTIMIZATION_NONE);

    for (const auto& [name, codec] : {std::pair{"rgb.mov", "-c:v rawvideo -pix_fmt rgb24"},
                                      {"png.mov", "-c:v png -pix_fmt rgb24"}}) {
        SCOPED_TRACE(name);
        const auto movie = MakeSource(name, codec);
        const std::string source = Decoded(movie, "rgb24");
        const std::vector<Rgba> graded = Graded(movie, cubePath);
        ASSERT_EQ(graded.size(), kPixels);
        double largest = 0;
        for (size_t i = 0; i < kPixels; ++i) {
            float rgb[3];
            for (int channel = 0; channel < 3; ++channel)
                rgb[channel] = float(SampleAt<uint8_t>(source, 3 * i + channel) / 255.0);
            const bool inside =
                std::ranges::all_of(rgb, [](float v) { return IsInsideCube(v, kPoints); });
            processor->applyRGB(rgb);
            for (int channel = 0; channel < 3 && inside; ++channel)
                largest = std::max(largest, std::abs(graded[i][channel] - rgb[channel]));
        }
        EXPECT_LE(largest, 1e-5);
    }
}

} // namespace
