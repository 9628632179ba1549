#include "platform/stills/Stills.h"
#include "platform/frames/VideoFrames.h"
#include "platform/framework/PixelFormats.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/mem.h>
}

#include <climits>

namespace {

using enum SvPixelFormat;

struct Case
{
    SvPixelFormat format;
    int width, height;
    const char* rate;
    /// Makes ffmpeg turn an RGB picture into the bytes of such a frame.
    const char* options;
    double tolerance;
};

const Case kCases[] = {
    {BGRA_4444_8u, 97, 63, "25", "-vf vflip -pix_fmt bgra", 0},
    {ARGB_4444_8u, 97, 63, "25", "-vf vflip -pix_fmt argb", 0},
    {UYVY_422_8u_601, 98, 63, "25", "-vf scale=out_color_matrix=bt601 -pix_fmt uyvy422", 2},
    {YUYV_422_8u_709, 98, 63, "25", "-vf scale=out_color_matrix=bt709 -pix_fmt yuyv422", 2},
    {V210_422_10u_709, 98, 63, "25", "-vf scale=out_color_matrix=bt709 -c:v v210", 2},
    {YUV_420_Planar_8u_709, 98, 64, "25", "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p", 2},
    {DV25_525, 720, 480, "30000/1001",
     "-vf scale=out_color_matrix=bt601 -pix_fmt yuv411p -c:v dvvideo", 2},
    {DV25_625, 720, 576, "25", "-vf scale=out_color_matrix=bt601 -pix_fmt yuv420p -c:v dvvideo", 2},
    {DV50_625, 720, 576, "25", "-vf scale=out_color_matrix=bt601 -pix_fmt yuv422p -c:v dvvideo", 2},
    {DV100_1080_60, 1280, 1080, "30000/1001",
     "-vf scale=out_color_matrix=bt709 -pix_fmt yuv422p -c:v dvvideo", 2},
    {DV100_720_50, 960, 720, "50", "-vf scale=out_color_matrix=bt709 -pix_fmt yuv422p -c:v dvvideo",
     2},
};

/// Saturated, so that a wrong matrix or range shows, and smooth, so that subsampling does not.
std::string MakeGradient(int width, int height)
{
    std::string rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rgba += {char(255 * x / width), char(250 - 240 * y / height), char(30 + 60 * x / width),
                     char(x + y)};
        }
    }
    return rgba;
}

class Png : public testing::TestWithParam<Case>
{};

} // namespace

TEST_P(Png, ShowsThePictureThatTheFrameWasMadeFrom)
{
    const Case& c = GetParam();
    const Testing::ScratchFolder folder;
    const std::string original = MakeGradient(c.width, c.height);
    Testing::WriteFile(folder / "original.rgba", original);
    const std::string bytes = Testing::Ffmpeg({"-f", "rawvideo", "-pix_fmt", "rgba", "-s",
                                               fmt::format("{}x{}", c.width, c.height), "-r",
                                               c.rate, "-i", folder / "original.rgba"},
                                              c.options, {"-f", "rawvideo", "-"});

    const auto format = TV::SDKToBEPixelFormat(c.format);
    TV::VideoFrameRef frame;
    ASSERT_EQ(QB::CreateVideoFrame(format, c.width, c.height, {}, frame), KVL::kOk);
    ASSERT_EQ(QB::GetFrameBytes(frame).size(), bytes.size());
    std::memcpy(QB::GetFrameBytes(frame).data(), bytes.data(), bytes.size());

    Testing::WriteFile(folder / "frame.png", QB::EncodePng(frame, format.HasAlpha()));
    const std::string shown = Testing::DecodeVideo(folder / "frame.png", "-pix_fmt rgba");
    ASSERT_EQ(shown.size(), original.size());
    std::array<double, 4> error{};
    for (size_t i = 0; i < shown.size(); ++i) {
        const int expected = i % 4 == 3 && !format.HasAlpha() ? 255 : uint8_t(original[i]);
        error[i % 4] += std::abs(uint8_t(shown[i]) - expected);
    }
    for (const double sum : error) {
        EXPECT_LE(sum / (c.width * c.height), c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Of, Png, testing::ValuesIn(kCases),
                         [](const auto& info) { return PixelFormatToText(info.param.format); });

TEST(Stills, CompressedSamplesHoldNoPicture)
{
    TV::VideoFrameRef frame;
    ASSERT_EQ(QB::CreateDataFrame(TV::SDKToBEPixelFormat(CompressedMPEG420), 64, 64, {}, 10, frame),
              KVL::kOk);
    EXPECT_TRUE(QB::EncodePng(frame, false).empty());
}

// The grader names the cause: a frame whose conversion finds no memory for its scratch is short
// of memory, and one of a format without pixels does not convert.
TEST(Stills, ARedFirstFrameThatCannotBeHadSaysWhy)
{
    TV::VideoFrameRef uyvy, dv, compressed;
    ASSERT_EQ(QB::CreateVideoFrame(TV::SDKToBEPixelFormat(UYVY_422_8u_709), 202, 117, {}, uyvy),
              KVL::kOk);
    ASSERT_EQ(QB::CreateVideoFrame(TV::SDKToBEPixelFormat(DV25_525), 720, 480, {}, dv), KVL::kOk);
    ASSERT_EQ(
        QB::CreateDataFrame(TV::SDKToBEPixelFormat(CompressedMPEG420), 64, 64, {}, 10, compressed),
        KVL::kOk);
    KVL::Status why = KVL::kOk;
    EXPECT_TRUE(QB::ConvertToRedFirstFloat(uyvy, &why));
    EXPECT_EQ(why, KVL::kOk);

    // The codec library's scratch for decoding goes past this; the frame's own memory does not.
    // Packed YUV goes to floats by our own rows, which take none of the codec library's.
    av_max_alloc(4096);
    const TV::VideoFrameRef starved = QB::ConvertToRedFirstFloat(dv, &why);
    EXPECT_TRUE(QB::ConvertToRedFirstFloat(uyvy));
    av_max_alloc(INT_MAX);
    EXPECT_FALSE(starved);
    EXPECT_EQ(why, KVL::kOutOfMemory);

    EXPECT_FALSE(QB::ConvertToRedFirstFloat(compressed, &why));
    EXPECT_NE(why, KVL::kOutOfMemory);
}

// Whatever the largest block that the codec library may have, a DV frame either decodes to the
// picture that it decodes to with memory to spare or is short of memory: the decoder's tables,
// its picture and the scaler's filters after it all fail for want of memory alone.
TEST(Stills, ADvFrameShortOfMemoryAtAnyStepIsShortOfMemory)
{
    const Testing::ScratchFolder folder;
    Testing::WriteFile(folder / "original.rgba", MakeGradient(720, 576));
    const std::string bytes = Testing::Ffmpeg(
        {"-f", "rawvideo", "-pix_fmt", "rgba", "-s", "720x576", "-r", "25", "-i",
         folder / "original.rgba"},
        "-vf scale=out_color_matrix=bt601 -pix_fmt yuv420p -c:v dvvideo", {"-f", "rawvideo", "-"});
    TV::VideoFrameRef dv;
    ASSERT_EQ(QB::CreateVideoFrame(TV::SDKToBEPixelFormat(DV25_625), 720, 576, {}, dv), KVL::kOk);
    ASSERT_EQ(QB::GetFrameBytes(dv).size(), bytes.size());
    std::memcpy(QB::GetFrameBytes(dv).data(), bytes.data(), bytes.size());
    KVL::Status why = KVL::kFailure;
    const TV::VideoFrameRef whole = QB::ConvertToRedFirstFloat(dv, &why);
    ASSERT_TRUE(whole);
    const std::span<const uint8_t> expected = QB::GetFrameBytes(whole);

    int starved = 0;
    for (size_t largest = 256; largest < (size_t{8} << 20); largest += largest / 8) {
        SCOPED_TRACE(largest);
        av_max_alloc(largest);
        const TV::VideoFrameRef graded = QB::ConvertToRedFirstFloat(dv, &why);
        av_max_alloc(INT_MAX);
        if (graded) {
            const std::span<const uint8_t> pixels = QB::GetFrameBytes(graded);
            EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), expected.begin(), expected.end()));
        } else {
            EXPECT_EQ(why, KVL::kOutOfMemory);
            ++starved;
        }
    }
    EXPECT_GT(starved, 0);
}
