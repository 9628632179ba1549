#include "platform/core/AllocationFailures.h"
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/FrameFormats.h"
#include "tests/platform/pixels/Reference.h"
#include "tests/platform/pixels/Roads.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/Scratch.h"

#include <fmt/format.h>

namespace Testing {
namespace {

// Neither a multiple of a vector nor of the six pixels of a 10-bit group.
constexpr int kWidth = 70;
constexpr int kHeight = 12;

ptrdiff_t RowBytes(PWPixelFormat format, int width = kWidth)
{
    const auto used = static_cast<ptrdiff_t>(PW_GetUsedRowBytes(format, width));
    return (format & ~kPW709) == kPWFormat_V210_10u ? (used + 127) / 128 * 128 : used;
}

std::string Blank(PWPixelFormat format, int width = kWidth, int height = kHeight)
{
    const bool isPlanar = (format & kPWChromaMask) == kPW420;
    return std::string(RowBytes(format, width) * height + (isPlanar ? (width + 1) / 2 * height : 0),
                       '\x55');
}

std::string Converted(const std::string& source, PWPixelFormat from, PWPixelFormat to,
                      int width = kWidth, int height = kHeight)
{
    std::string result = Blank(to, width, height);
    EXPECT_TRUE(PW_Convert(source.data(), RowBytes(from, width), from, result.data(),
                           RowBytes(to, width), to, width, height, kPWHighQuality));
    return result;
}

class Conversions : public testing::Test
{
protected:
    std::filesystem::path Source(const std::string& options)
    {
        return MakeMovie(mFolder / "source.nut", {kWidth, kHeight, 1, "25", true},
                         "-c:v rawvideo " + options);
    }

    ScratchFolder mFolder;
};

TEST_F(Conversions, FromRgbAgreeWithFfmpeg)
{
    const auto path = Source("-pix_fmt bgra");
    const std::string bgra = DecodeVideo(path, "-pix_fmt bgra");
    for (const PWPixelFormat format :
         {kPWFormat_BGRX_8u, kPWFormat_ARGB_8u, kPWFormat_RGB_10u, kPWFormat_VUYA_8u,
          kPWFormat_VUYX_8u | kPW709, kPWFormat_VUYA_32f | kPW709, kPWFormat_UYVY_8u | kPW709,
          kPWFormat_YUYV_8u, kPWFormat_V210_10u, kPWFormat_V210_10u | kPW709,
          kPWFormat_YUV420_Frame_8u | kPW709}) {
        const std::string expected =
            ReferenceFrames(path, format, kWidth * kHeight, format & kPW709);
        ForEachRoad([&] {
            EXPECT_LE(
                LargestDifference(Converted(bgra, kPWFormat_BGRA_8u, format), expected, format), 1)
                << std::hex << format;
        });
    }
    // Into floats each sample is v / 255 exactly. ffmpeg's own roads to floats go through 16-bit
    // planes, which are off by up to a step and leak between channels: the formula is the
    // reference.
    std::string floats;
    for (const char sample : bgra)
        AppendValue(floats, uint8_t(sample) / 255.0f);
    ForEachRoad([&] { EXPECT_EQ(Converted(bgra, kPWFormat_BGRA_8u, kPWFormat_BGRA_32f), floats); });
}

/// The samples of ffmpeg's planes of `layout`, by the same road as ReferenceFrames: `planes[p][i]`.
std::vector<std::vector<uint32_t>> Planes(const std::filesystem::path& path, const char* layout,
                                          int bits, const int chromaShifts[2], bool is709)
{
    const std::string bytes = DecodeVideo(
        path, fmt::format("-vf scale=in_color_matrix={0}:out_color_matrix={0}:flags=bicubic+"
                          "accurate_rnd+full_chroma_int+full_chroma_inp,format={1} -c:v rawvideo",
                          is709 ? "bt709" : "bt601", layout));
    const size_t chroma = size_t((kWidth + (1 << chromaShifts[0]) - 1) >> chromaShifts[0]) *
                          ((kHeight + (1 << chromaShifts[1]) - 1) >> chromaShifts[1]);
    const size_t sizes[] = {size_t(kWidth) * kHeight, chroma, chroma, size_t(kWidth) * kHeight};
    std::vector<std::vector<uint32_t>> planes;
    size_t at = 0;
    for (const size_t size : sizes) {
        if (at >= bytes.size() / (bits > 8 ? 2 : 1))
            break;
        auto& plane = planes.emplace_back();
        for (size_t i = 0; i < size; ++i, ++at)
            plane.push_back(bits > 8 ? ValueAt<uint16_t>(bytes, at) : uint8_t(bytes[at]));
    }
    return planes;
}

// Every n-bit sample becomes v / (2^n - 1), and YUV goes through its matrix by the formula of
// BT.601 or BT.709, computed here in double; a pixel of 4:2:2 or 4:2:0 takes its pair's chroma.
TEST_F(Conversions, IntoFloatsEverySampleKeepsItsOwnValue)
{
    const struct
    {
        PWPixelFormat format;
        const char* layout;
        int bits;
        int chromaShifts[2];
    } cases[] = {
        {kPWFormat_BGRA_8u, "gbrap", 8, {0, 0}},
        {kPWFormat_BGRX_8u, "gbrp", 8, {0, 0}},
        {kPWFormat_ARGB_8u, "gbrap", 8, {0, 0}},
        {kPWFormat_RGB_10u, "gbrp10le", 10, {0, 0}},
        {kPWFormat_VUYA_8u, "yuva444p", 8, {0, 0}},
        {kPWFormat_VUYX_8u | kPW709, "yuv444p", 8, {0, 0}},
        {kPWFormat_VUYA_32f | kPW709, "yuva444p16le", 16, {0, 0}},
        {kPWFormat_YUYV_8u, "yuv422p", 8, {1, 0}},
        {kPWFormat_UYVY_8u | kPW709, "yuv422p", 8, {1, 0}},
        {kPWFormat_V210_10u, "yuv422p10le", 10, {1, 0}},
        {kPWFormat_V210_10u | kPW709, "yuv422p10le", 10, {1, 0}},
        {kPWFormat_YUV420_Frame_8u | kPW709, "yuv420p", 8, {1, 1}},
        {kPWFormat_YUV420_Fields_8u, "yuv420p", 8, {1, 1}},
    };
    const auto path = Source("-pix_fmt bgra");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const bool is709 = c.format & kPW709, isYuv = c.format & kPWYUV;
        const std::string source = ReferenceFrames(path, c.format, kWidth * kHeight, is709);
        const int* shifts = c.chromaShifts;
        const auto planes = Planes(path, c.layout, c.bits, shifts, is709);
        const double most = (1 << c.bits) - 1, step = 1 << (c.bits - 8);
        const double kr = is709 ? 0.2126 : 0.299, kb = is709 ? 0.0722 : 0.114;
        const bool fields = (c.format & ~kPW709) == kPWFormat_YUV420_Fields_8u;
        for (const PWPixelFormat into : {kPWFormat_RGBA_32f, kPWFormat_BGRA_32f}) {
            const std::string floats = Converted(source, c.format, into);
            double largest = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const int chromaRow = fields ? y / 4 * 2 + y % 2 : y >> shifts[1];
                    const size_t i = size_t(y) * kWidth + x;
                    const size_t ci =
                        size_t(chromaRow) * ((kWidth + shifts[0]) >> shifts[0]) + (x >> shifts[0]);
                    const bool hasAlpha = planes.size() == 4 && (c.format & kPWOpaque) == 0;
                    double alpha = hasAlpha ? planes[3][i] / most : 1;
                    double rgb[3];
                    if (isYuv) {
                        const double luma = (planes[0][i] - 16 * step) / (219 * step);
                        const double cb = (planes[1][ci] - 128 * step) / (224 * step);
                        const double cr = (planes[2][ci] - 128 * step) / (224 * step);
                        rgb[0] = luma + 2 * (1 - kr) * cr;
                        rgb[2] = luma + 2 * (1 - kb) * cb;
                        rgb[1] = (luma - kr * rgb[0] - kb * rgb[2]) / (1 - kr - kb);
                    } else if (c.bits == 10) {
                        const auto word = ValueAt<uint32_t>(source, i);
                        for (int k = 0; k < 3; ++k)
                            rgb[k] = (word >> (22 - 10 * k) & 1023) / most;
                    } else {
                        // Straight from the bytes, which ffmpeg's planes of RGB need not match.
                        const bool alphaFirst = c.format & kPWAlphaFirst;
                        for (int k = 0; k < 3; ++k)
                            rgb[k] = uint8_t(source[4 * i + (alphaFirst ? 1 + k : 2 - k)]) / most;
                        if (hasAlpha)
                            alpha = uint8_t(source[4 * i + (alphaFirst ? 0 : 3)]) / most;
                    }
                    const bool redFirst = into == kPWFormat_RGBA_32f;
                    const double expected[] = {rgb[redFirst ? 0 : 2], rgb[1], rgb[redFirst ? 2 : 0],
                                               alpha};
                    for (size_t k = 0; k < 4; ++k)
                        largest = std::max(
                            largest, std::abs(ValueAt<float>(floats, 4 * i + k) - expected[k]));
                }
            }
            EXPECT_LE(largest, 1e-6) << std::hex << into;
        }
    }
}

// Back to bytes each float takes the nearest step, so that bytes taken to floats come back as they
// were; the ends of the range stop what lies beyond, and a NaN counts as 0.
TEST(Pixwell, FloatsIntoBytesTakeTheNearestStep)
{
    const float values[] = {0, 0.49f / 255, 0.51f / 255, 100.49f / 255, 100.51f / 255,
                            1, 1.7f,        -0.2f,       NAN,           254.6f / 255};
    const uint8_t nearest[] = {0, 0, 1, 100, 101, 255, 255, 0, 0, 255};
    std::string floats, expected;
    for (size_t i = 0; i < std::size(values); ++i) {
        for (int channel = 0; channel < 4; ++channel)
            AppendValue(floats, values[(i + channel) % std::size(values)]);
        for (const int channel : {2, 1, 0, 3})
            expected += char(nearest[(i + channel) % std::size(values)]);
    }
    const int width = int(std::size(values));
    std::string bytes(expected.size(), '\0');
    ASSERT_TRUE(PW_Convert(floats.data(), 16 * width, kPWFormat_RGBA_32f, bytes.data(), 4 * width,
                           kPWFormat_BGRA_8u, width, 1, kPWHighQuality));
    EXPECT_EQ(bytes, expected);

    std::string every;
    for (int i = 0; i < 4 * kWidth * kHeight; ++i)
        every += char(i * 7 % 256);
    for (const PWPixelFormat format : {kPWFormat_BGRA_32f, kPWFormat_RGBA_32f})
        EXPECT_EQ(Converted(Converted(every, kPWFormat_BGRA_8u, format), format, kPWFormat_BGRA_8u),
                  every);
}

TEST_F(Conversions, ToRgbAgreeWithFfmpeg)
{
    const std::pair<PWPixelFormat, std::string> cases[] = {
        {kPWFormat_VUYA_8u, "yuva444p"},         {kPWFormat_VUYA_32f | kPW709, "yuva444p16le"},
        {kPWFormat_UYVY_8u | kPW709, "yuv422p"}, {kPWFormat_YUYV_8u, "yuv422p"},
        {kPWFormat_V210_10u, "yuv422p10le"},     {kPWFormat_YUV420_Frame_8u | kPW709, "yuv420p"},
        {kPWFormat_RGB_10u, "gbrp10le"},         {kPWFormat_BGRA_32f, "gbrap16le"},
    };
    for (const auto& [format, layout] : cases) {
        const auto path = Source("-pix_fmt " + layout);
        const auto reference = [&, is709 = format & kPW709](PWPixelFormat as) {
            return ReferenceFrames(path, as, kWidth * kHeight, is709);
        };
        const std::string source = reference(format), expected = reference(kPWFormat_BGRA_8u);
        ForEachRoad([&] {
            EXPECT_LE(LargestDifference(Converted(source, format, kPWFormat_BGRA_8u), expected,
                                        kPWFormat_BGRA_8u),
                      1)
                << layout;
        });
    }
}

TEST(Pixwell, OddWidthsKeepEverySampleAndStayInTheirRows)
{
    for (const int width : {1, 5, 17, 49}) {
        std::string source = Blank(kPWFormat_UYVY_8u, width);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<char>(16 + i * 37 % 220);
        // The luma that has no pixel repeats the last one.
        const auto rowBytes = static_cast<size_t>(RowBytes(kPWFormat_UYVY_8u, width));
        for (size_t end = rowBytes; end <= source.size(); end += rowBytes)
            source[end - 1] = source[end - 3];
        const std::string yuyv = Converted(source, kPWFormat_UYVY_8u, kPWFormat_YUYV_8u, width);
        const std::string v210 = Converted(yuyv, kPWFormat_YUYV_8u, kPWFormat_V210_10u, width);
        EXPECT_EQ(Converted(v210, kPWFormat_V210_10u, kPWFormat_UYVY_8u, width), source) << width;
    }
}

/// The floats of a blue-first picture with red and blue exchanged in each pixel.
std::string ExchangedRedAndBlue(std::string floats)
{
    for (size_t pixel = 0; pixel + 16 <= floats.size(); pixel += 16)
        std::swap_ranges(&floats[pixel], &floats[pixel + 4], &floats[pixel + 8]);
    return floats;
}

TEST(Pixwell, RedFirstFloatsAreTheBlueFirstOnesExchangedBitForBit)
{
    for (const PWPixelFormat from :
         {kPWFormat_V210_10u | kPW709, kPWFormat_VUYA_32f | kPW709, kPWFormat_VUYA_8u,
          kPWFormat_UYVY_8u, kPWFormat_YUV420_Frame_8u, kPWFormat_BGRA_8u, kPWFormat_BGRX_8u,
          kPWFormat_RGB_10u, kPWFormat_BGRA_32f}) {
        // Every bit pattern, NaNs and values out of range among them.
        std::string source = Blank(from);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<char>(i * 2654435761u >> 13);
        const std::string blueFirst = Converted(source, from, kPWFormat_BGRA_32f);
        const std::string redFirst = Converted(source, from, kPWFormat_RGBA_32f);
        EXPECT_EQ(redFirst, ExchangedRedAndBlue(blueFirst)) << std::hex << from;
        EXPECT_EQ(Converted(redFirst, kPWFormat_RGBA_32f, kPWFormat_BGRA_32f), blueFirst)
            << std::hex << from;
    }
}

TEST(Pixwell, APictureConvertedInBandsIsTheOneConvertedWhole)
{
    // Bands of several rows and a shorter last one; 4:2:0 pictures convert whole.
    constexpr int kRows = 53;
    const auto size = [](PWPixelFormat format) {
        const bool isPlanar = (format & kPWChromaMask) == kPW420;
        return size_t(RowBytes(format)) * kRows +
               (isPlanar ? (kWidth + 1) / 2 * ((kRows + 1) / 2) * 2 : 0);
    };
    const PWPixelFormat sources[] = {
        kPWFormat_V210_10u | kPW709, kPWFormat_UYVY_8u,  kPWFormat_YUYV_8u | kPW709,
        kPWFormat_BGRA_8u,           kPWFormat_ARGB_8u,  kPWFormat_VUYA_32f | kPW709,
        kPWFormat_RGB_10u,           kPWFormat_BGRA_32f, kPWFormat_YUV420_Frame_8u};
    const PWPixelFormat destinations[] = {kPWFormat_RGBA_32f, kPWFormat_BGRA_32f, kPWFormat_BGRX_8u,
                                          kPWFormat_V210_10u, kPWFormat_UYVY_8u | kPW709};
    for (const PWPixelFormat from : sources) {
        std::string source(size(from), '\0');
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<char>(i * 2654435761u >> 13);
        for (const PWPixelFormat to : destinations) {
            // Top row first, and with the rows running upwards in memory.
            for (const bool upwards : {false, true}) {
                const ptrdiff_t fromBytes = RowBytes(from), toBytes = RowBytes(to);
                const bool flips = upwards && (from & kPWChromaMask) != kPW420;
                const ptrdiff_t fromLast = flips ? fromBytes * (kRows - 1) : 0;
                std::string whole(size(to), '\x55'), banded = whole;
                ASSERT_TRUE(PW_Convert(source.data() + fromLast, flips ? -fromBytes : fromBytes,
                                       from, whole.data(), toBytes, to, kWidth, kRows,
                                       kPWHighQuality));
                ASSERT_TRUE(PW_ConvertInBands(source.data() + fromLast,
                                              flips ? -fromBytes : fromBytes, from, banded.data(),
                                              toBytes, to, kWidth, kRows));
                EXPECT_TRUE(whole == banded) << std::hex << from << " to " << to << upwards;
            }
        }
    }
    std::string frame(64, '.');
    EXPECT_FALSE(PW_ConvertInBands(frame.data(), 4, kPWFormat_BGRA_8u, frame.data(), 4,
                                   kPWFormat_Unknown, 1, 16));
    EXPECT_EQ(frame, std::string(64, '.'));
}

/// Bit patterns of every kind (NaNs and values out of range among them), for a picture of
/// `bytes`.
std::string Patterned(size_t bytes)
{
    std::string pattern(bytes, '\0');
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>(i * 2654435761u >> 13);
    return pattern;
}

size_t PictureBytes(PWPixelFormat format, int width, int height)
{
    const bool isPlanar = (format & kPWChromaMask) == kPW420;
    return size_t(RowBytes(format, width)) * height +
           (isPlanar ? size_t(width + 1) / 2 * ((height + 1) / 2) * 2 : 0);
}

// Packed pictures convert into 4:2:0 in bands of windows, whole pictures and fields alike; the
// planes are those of the picture converted whole, at heights of several bands and of one, a
// multiple of four or not, over a few pixels or many, with the rows running either way.
TEST(Pixwell, APictureConvertedInto420InBandsIsTheOneConvertedWhole)
{
    const PWPixelFormat sources[] = {kPWFormat_BGRA_8u,           kPWFormat_ARGB_8u,
                                     kPWFormat_BGRX_8u,           kPWFormat_BGRA_32f,
                                     kPWFormat_VUYA_8u | kPW709,  kPWFormat_VUYA_32f,
                                     kPWFormat_YUYV_8u,           kPWFormat_UYVY_8u | kPW709,
                                     kPWFormat_V210_10u | kPW709, kPWFormat_RGB_10u};
    const PWPixelFormat destinations[] = {
        kPWFormat_YUV420_Frame_8u, kPWFormat_YUV420_Frame_8u | kPW709, kPWFormat_YUV420_Fields_8u,
        kPWFormat_YUV420_Fields_8u | kPW709};
    const std::pair<int, int> sizes[] = {{70, 1084}, {3, 516},  {1, 260},    {203, 300},
                                         {70, 130},  {70, 131}, {1920, 1080}};
    int compared = 0;
    for (const auto& [width, height] : sizes)
        for (const PWPixelFormat from : sources) {
            const std::string source = Patterned(PictureBytes(from, width, height));
            for (const PWPixelFormat to : destinations)
                for (const bool upwards : {false, true}) {
                    if (width == 1920 && (upwards || from != kPWFormat_BGRA_8u))
                        continue;
                    const ptrdiff_t fromBytes = RowBytes(from, width);
                    const ptrdiff_t fromLast = upwards ? fromBytes * (height - 1) : 0;
                    std::string whole(PictureBytes(to, width, height), '\x55'), banded = whole;
                    ASSERT_TRUE(PW_Convert(source.data() + fromLast,
                                           upwards ? -fromBytes : fromBytes, from, whole.data(),
                                           width, to, width, height, kPWHighQuality));
                    ASSERT_TRUE(PW_ConvertInBands(source.data() + fromLast,
                                                  upwards ? -fromBytes : fromBytes, from,
                                                  banded.data(), width, to, width, height));
                    ++compared;
                    EXPECT_TRUE(whole == banded)
                        << std::hex << from << " to " << to << std::dec << " at " << width << "x"
                        << height << (upwards ? " upwards" : "");
                }
        }
    EXPECT_GT(compared, 400);
}

// 4:2:0 converts in bands into float RGB and from packed pictures; whichever allocation of any
// thread fails, the picture is either right or refused with the mark of the failure on the
// thread that asked.
TEST(Pixwell, A420ConversionInBandsThatFindsNoMemoryLeavesTheMarkOfIt)
{
    if (!kAllocationsCanFail)
        GTEST_SKIP() << "a sanitizer's allocator stands in for the one that fails on purpose";
    constexpr int kTallWidth = 203;
    constexpr int kTallHeight = 516;
    const std::pair<PWPixelFormat, PWPixelFormat> conversions[] = {
        {kPWFormat_BGRA_8u, kPWFormat_YUV420_Fields_8u | kPW709},
        {kPWFormat_BGRA_32f, kPWFormat_YUV420_Frame_8u},
        {kPWFormat_YUV420_Frame_8u, kPWFormat_BGRA_32f},
        {kPWFormat_YUV420_Fields_8u | kPW709, kPWFormat_RGBA_32f}};
    for (const auto& [from, to] : conversions) {
        SCOPED_TRACE(fmt::format("{:x} to {:x}", from, to));
        const std::string source = Patterned(PictureBytes(from, kTallWidth, kTallHeight));
        const auto convert = [&, from = from, to = to](std::string& into) {
            return PW_ConvertInBands(source.data(), RowBytes(from, kTallWidth), from, into.data(),
                                     RowBytes(to, kTallWidth), to, kTallWidth, kTallHeight);
        };
        const std::string blank(PictureBytes(to, kTallWidth, kTallHeight), '\x55');
        std::string expected = blank;
        ASSERT_TRUE(convert(expected));
        bool reachedTheEnd = false;
        for (int failing = 0; failing < 400 && !reachedTheEnd; ++failing) {
            std::string pixels = blank;
            const vodurav::utility::AllocationWatch memory;
            gAllocationsBeforeFailure = failing;
            bool converted = false;
            try {
                converted = convert(pixels);
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "allocation " << failing << " escaped as an exception";
            }
            reachedTheEnd = gAllocationsBeforeFailure.exchange(-1) >= 0;
            if (converted)
                EXPECT_TRUE(pixels == expected) << "allocation " << failing;
            else
                EXPECT_TRUE(memory.SawFailure()) << "allocation " << failing;
        }
        EXPECT_TRUE(reachedTheEnd);
    }
}

TEST(Pixwell, TenBitRgbBecomesEachSampleOverItsLargestInEitherOrder)
{
    std::string words = Blank(kPWFormat_RGB_10u);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<char>(i * 2654435761u >> 11);
    const std::pair<PWPixelFormat, std::array<int, 3>> orders[] = {
        {kPWFormat_BGRA_32f, {2, 12, 22}}, {kPWFormat_RGBA_32f, {22, 12, 2}}};
    for (const auto& [format, shifts] : orders) {
        const std::string floats = Converted(words, kPWFormat_RGB_10u, format);
        for (size_t pixel = 0; pixel < size_t{kWidth} * kHeight; ++pixel) {
            const auto word = ValueAt<uint32_t>(words, pixel);
            for (size_t channel = 0; channel < 3; ++channel) {
                const float expected = float(word >> shifts[channel] & 0x3FF) / 1023.0f;
                ASSERT_EQ(ValueAt<float>(floats, 4 * pixel + channel), expected)
                    << std::hex << format << std::dec << " pixel " << pixel << " channel "
                    << channel;
            }
            ASSERT_EQ(ValueAt<float>(floats, 4 * pixel + 3), 1.0f) << pixel;
        }
    }
}

// The planes of an interlaced 4:2:0 picture, converted to or from RGB, agree with ffmpeg's
// conversion of each field alone (scale=interl=1), whose chroma sits a quarter of a field's row
// off the middle of the rows that it covers; those of a progressive one, converted whole, with its
// conversion of the whole picture byte for byte. Chroma centred in each field is off by tens of
// steps. Of a height 2 more than a multiple of 4 (as NTSC's 486 lines) the bottom field has a row
// of chroma fewer than the scaler takes, which ffmpeg reads from below the picture: given there
// the field's last row once more, it converts as we do. Such pictures were converted whole.
TEST_F(Conversions, FieldsOf420AgreeWithFfmpegsConversionOfEachFieldAlone)
{
    const std::string flags = "flags=bicubic+accurate_rnd+full_chroma_int+full_chroma_inp";
    // Fields of 9 rows of chroma each, which the scaler's filter spans whole (of fewer than 7 it
    // takes the nearest row), and of 10 and 9.
    for (const int tall : {36, 38}) {
        SCOPED_TRACE(tall);
        // Samples that change from each row to the next, in planes laid out as ffmpeg's raw
        // frames and as ours.
        const auto write = [&](std::string_view layout, size_t size) {
            std::string samples(size, '\0');
            for (size_t i = 0; i < size; ++i)
                samples[i] = char(48 + (i * 2654435761u >> 7) % 160);
            const std::filesystem::path path = mFolder / fmt::format("{}.raw", layout);
            WriteFile(path, samples);
            return path;
        };
        const auto lumaBytes = size_t(kWidth) * size_t(tall);
        const size_t chromaRowBytes = kWidth / 2;
        const auto chromaRows = size_t(tall) / 2;
        const std::filesystem::path yuv =
            write("yuv420p", lumaBytes + 2 * chromaRowBytes * chromaRows);
        const std::filesystem::path rgb = write("bgra", size_t(kWidth) * size_t(tall) * 4);
        const std::string planes = ReadFile(yuv);
        const std::string pixels = ReadFile(rgb);
        // For ffmpeg, the same planes with two rows more, that a crop hides: their row of chroma
        // is the bottom field's last.
        std::string taller = planes.substr(0, lumaBytes) + std::string(2 * kWidth, '\x80');
        for (size_t plane = 0; plane < 2; ++plane) {
            const std::string chroma = planes.substr(
                lumaBytes + plane * chromaRowBytes * chromaRows, chromaRowBytes * chromaRows);
            taller += chroma + chroma.substr((chromaRows - 2) * chromaRowBytes, chromaRowBytes);
        }
        const std::filesystem::path cropped = mFolder / "taller.raw";
        WriteFile(cropped, taller);
        for (const PWPixelFormat matrix : {PWPixelFormat(0), kPW709}) {
            const char* named = matrix ? "bt709" : "bt601";
            SCOPED_TRACE(named);
            const auto byFfmpeg = [&](const std::filesystem::path& path, bool interlaced,
                                      std::string_view side, std::string_view layout) {
                const bool isRgb = path == rgb;
                return Ffmpeg({"-f", "rawvideo", "-pix_fmt", isRgb ? "bgra" : "yuv420p", "-s",
                               fmt::format("{}x{}", kWidth, isRgb ? tall : tall + 2), "-i", path},
                              fmt::format("-vf {}scale=interl={}:{}_color_matrix={}:{},format={}",
                                          isRgb ? "" : fmt::format("crop={}:{}:0:0,", kWidth, tall),
                                          int(interlaced), side, named, flags, layout),
                              {"-f", "rawvideo", "-"});
            };
            const std::string fields = byFfmpeg(cropped, true, "in", "bgra");
            const std::string whole = byFfmpeg(cropped, false, "in", "bgra");
            ASSERT_EQ(fields.size(), size_t(kWidth) * size_t(tall) * 4);
            ASSERT_GT(LargestDifference(fields, whole, kPWFormat_BGRA_8u), 8);
            const PWPixelFormat interlaced = kPWFormat_YUV420_Fields_8u | matrix;
            ForEachRoad([&] {
                EXPECT_LE(LargestDifference(
                              Converted(planes, interlaced, kPWFormat_BGRA_8u, kWidth, tall),
                              fields, kPWFormat_BGRA_8u),
                          1);
                EXPECT_TRUE(Converted(planes, kPWFormat_YUV420_Frame_8u | matrix, kPWFormat_BGRA_8u,
                                      kWidth, tall) == whole);
                // ffmpeg writes the bottom field's row of chroma beyond the picture, and leaves
                // it out.
                EXPECT_LE(LargestDifference(
                              Converted(pixels, kPWFormat_BGRA_8u, interlaced, kWidth, tall),
                              byFfmpeg(rgb, true, "out", "yuv420p"), interlaced),
                          1);
            });
        }
    }
}

// Each row takes the chroma of its own field, and the last row of the bottom field of 4 n + 2 rows
// that field's last (it has none of its own): into 4:2:2, which was converted across the fields
// at such a height, and into float RGB, which takes the chroma that covers each pixel (and read
// it from beyond the plane there).
TEST(Pixwell, TheChromaOfTwoFieldsIsKeptApart)
{
    for (const int height : {kHeight, kHeight + 2}) {
        SCOPED_TRACE(height);
        std::string planar = Blank(kPWFormat_YUV420_Fields_8u, kWidth, height);
        uint8_t* planes[3];
        ptrdiff_t strides[3];
        ASSERT_TRUE(PW_GetPlanarBuffers(planar.data(), kPWFormat_YUV420_Fields_8u, kWidth, height,
                                        planes, strides));
        const int chromaRows = height / 2;
        const auto fill = [&](auto value) {
            for (int y = 0; y < chromaRows; ++y)
                std::memset(planes[1] + y * strides[1], value(y), kWidth / 2);
        };
        for (int y = 0; y < chromaRows; ++y)
            std::memset(planes[2] + y * strides[2], 128, kWidth / 2);
        std::memset(planes[0], 126, size_t(strides[0]) * size_t(height));

        fill([](int y) { return y % 2 ? 200 : 50; });
        const std::string uyvy =
            Converted(planar, kPWFormat_YUV420_Fields_8u, kPWFormat_UYVY_8u, kWidth, height);
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(uint8_t(uyvy[y * 2 * kWidth]), y % 2 ? 200 : 50) << y;

        // Each row of chroma its own.
        fill([](int y) { return y % 2 ? 170 - 4 * y : 90 + 4 * y; });
        const std::string floats =
            Converted(planar, kPWFormat_YUV420_Fields_8u, kPWFormat_BGRA_32f, kWidth, height);
        for (int y = 0; y < height; ++y) {
            const int field = y % 2;
            const int lastOfField = (chromaRows - 1 - field) / 2 * 2 + field;
            const int u = planes[1][std::min(y / 4 * 2 + field, lastOfField) * strides[1]];
            // Blue, of luma and U alone.
            EXPECT_NEAR(ValueAt<float>(floats, size_t(y) * 4 * kWidth),
                        (126 - 16) / 219.0 + 1.772 * (u - 128) / 224.0, 0.002)
                << y;
        }
    }
}

TEST(Pixwell, RawRgbIsReorderedAndTurnedOverByANegativeStride)
{
    std::string frame(16, '.');
    EXPECT_TRUE(PW_Convert("argbARGB01234567", 8, 4100, &frame[8], -8, 4, 2, 2, 4));
    EXPECT_EQ(frame, "32107654bgraBGRA");
    EXPECT_TRUE(PW_ConvertRGB_444_8uToBGRA_4444_8u("rgbRGB..012345", 8, &frame[8], -8, 2, 2));
    EXPECT_EQ(frame, "210\xFF"
                     "543\xFF"
                     "bgr\xFF"
                     "BGR\xFF");

    const std::string before = frame;
    EXPECT_FALSE(PW_Convert("0123456701234567", 4, 2065, frame.data(), 8, 2065, 4, 2, 4));
    EXPECT_FALSE(PW_Convert("0123456701234567", 8, 2129, frame.data(), 8, 2129, 6, 2, 4));
    EXPECT_FALSE(PW_ConvertRGB_444_8uToBGRA_4444_8u("0123456789", 5, frame.data(), 8, 2, 2));
    EXPECT_EQ(frame, before);
}

TEST(Pixwell, RedIsFilledInAndConvertedByTheRightMatrix)
{
    // Red is Y 81, U 90, V 240 by BT.601 and Y 63, U 102, V 240 by BT.709.
    const std::pair<SvPixelFormat, std::vector<uint8_t>> cases[] = {
        {SvPixelFormat::BGRA_4444_8u, {0, 0, 255, 255}},
        {SvPixelFormat::ARGB_4444_8u, {255, 255, 0, 0}},
        {SvPixelFormat::VUYX_4444_8u, {240, 90, 81, 255}},
        {SvPixelFormat::YUYV_422_8u_601, {81, 90, 81, 240}},
        {SvPixelFormat::UYVY_422_8u_709, {102, 63, 240, 63}},
    };
    const auto repeated = [](const std::vector<uint8_t>& bytes, size_t size) {
        std::string all;
        while (all.size() < size)
            all.append(bytes.begin(), bytes.end());
        return all;
    };
    for (const auto& [name, bytes] : cases) {
        const PWPixelFormat format = QB::BEPixelFormatToPWPixelFormat(TV::SDKToBEPixelFormat(name));
        std::string frame = Blank(format);
        ASSERT_TRUE(PW_FillWithColor(frame.data(), RowBytes(format), kWidth, kHeight, format,
                                     0xFFFF0000, 12));
        EXPECT_LE(LargestDifference(frame, repeated(bytes, frame.size()), format), 1);

        const std::string other = Converted(frame, format, kPWFormat_UYVY_8u | kPW709);
        EXPECT_LE(LargestDifference(other, repeated(cases[4].second, other.size()), format), 2);
    }
}

TEST(Pixwell, ScratchBlocksAreAlignedAndNeverShared)
{
    void* blocks[2];
    void* tokens[2];
    for (const size_t size : {1000, 700, 5000, 1}) {
        for (int i = 0; i < 2; ++i) {
            void* memory = PW_AllocateTransientMemoryBlock(size, &blocks[i], &tokens[i]);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 64, 0u);
            std::memset(memory, i, size);
        }
        EXPECT_NE(blocks[0], blocks[1]);
        for (int i = 0; i < 2; ++i)
            PW_FreeTransientMemoryBlock(blocks[i], tokens[i]);
    }
}

} // namespace
} // namespace Testing
