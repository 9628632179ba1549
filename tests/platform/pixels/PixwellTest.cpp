#include "platform/framework/PixelFormats.h"
#include "platform/pixels/FrameFormats.h"
#include "tests/platform/pixels/Reference.h"
#include "tests/platform/pixels/Roads.h"
#include "tests/support/Scratch.h"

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

std::string Blank(PWPixelFormat format, int width = kWidth)
{
    const bool isPlanar = (format & kPWChromaMask) == kPW420;
    return std::string(
        RowBytes(format, width) * kHeight + (isPlanar ? (width + 1) / 2 * kHeight : 0), '\x55');
}

std::string Converted(const std::string& source, PWPixelFormat from, PWPixelFormat to,
                      int width = kWidth)
{
    std::string result = Blank(to, width);
    EXPECT_TRUE(PW_Convert(source.data(), RowBytes(from, width), from, result.data(),
                           RowBytes(to, width), to, width, kHeight, kPWHighQuality));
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
         {kPWFormat_BGRX_8u, kPWFormat_ARGB_8u, kPWFormat_BGRA_32f, kPWFormat_RGB_10u,
          kPWFormat_VUYA_8u, kPWFormat_VUYX_8u | kPW709, kPWFormat_VUYA_32f | kPW709,
          kPWFormat_UYVY_8u | kPW709, kPWFormat_YUYV_8u, kPWFormat_V210_10u,
          kPWFormat_V210_10u | kPW709, kPWFormat_YUV420_Frame_8u | kPW709}) {
        const std::string expected =
            ReferenceFrames(path, format, kWidth * kHeight, format & kPW709);
        ForEachRoad([&] {
            EXPECT_LE(
                LargestDifference(Converted(bgra, kPWFormat_BGRA_8u, format), expected, format), 1)
                << std::hex << format;
        });
    }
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

TEST(Pixwell, TheChromaOfTwoFieldsIsKeptApart)
{
    std::string planar = Blank(kPWFormat_YUV420_Fields_8u);
    uint8_t* planes[3];
    ptrdiff_t strides[3];
    ASSERT_TRUE(PW_GetPlanarBuffers(planar.data(), kPWFormat_YUV420_Fields_8u, kWidth, kHeight,
                                    planes, strides));
    for (int y = 0; y < kHeight / 2; ++y)
        std::memset(planes[1] + y * strides[1], y % 2 ? 200 : 50, kWidth / 2);
    const std::string uyvy = Converted(planar, kPWFormat_YUV420_Fields_8u, kPWFormat_UYVY_8u);
    for (int y = 0; y < kHeight; ++y)
        EXPECT_EQ(uint8_t(uyvy[y * 2 * kWidth]), y % 2 ? 200 : 50) << y;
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
