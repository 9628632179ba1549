/*
 * Moves pictures between host memory and device frames by frame copies, raw rows and mappings, and
 * checks that the values arrive unchanged. OnHost and OnDevice make the frames, and Floats views a
 * host frame as one run of floats. Host frames begin with the bottom row and device frames with
 * the top one, so a frame copy between them turns the rows over, while UploadRows, DownloadRows
 * and mappings use the device's order. The last test checks that frames which do not match are
 * refused in both directions.
 */
#include "platform/gpu/GPUFrames.h"
#include "platform/frames/VideoFrames.h"
#include "platform/framework/PixelFormats.h"
#include "tests/support_gpu/GpuTest.h"

#include <numeric>

namespace Testing {
namespace {

// Both sizes are odd and they differ, so swapped dimensions or an assumed alignment would show in
// the results.
constexpr int kWidth = 37, kHeight = 19, kQuality = 4;

TV::VideoFrameRef OnDevice(zelmediatypes::PixelFormat format, int width = kWidth,
                           const HX::DevicePtr& device = Gpu())
{
    TV::VideoFrameRef frame;
    // The pair 4, 3 is the pixel aspect ratio and 5, 6 the position; the first test checks that a
    // similar frame takes both over.
    Require(HX::CreateGPUVideoFrame(frame, device, format, width, kHeight, {4, 3}, 0, {5, 6}));
    return frame;
}

TV::VideoFrameRef OnHost()
{
    TV::VideoFrameRef frame;
    Require(QB::CreateVideoFrame(TV::kPixelFormat_BGRA_4444_32f, kWidth, kHeight, {}, frame));
    return frame;
}

std::span<float> Floats(const TV::VideoFrameRef& hostFrame)
{
    // Relies on host rows without padding, and the span is valid only while the frame is alive.
    return {reinterpret_cast<float*>(QB::GetFrameBytes(hostFrame).data()), kWidth * kHeight * 4};
}

TEST(GpuFrames, APictureGoesToTheDeviceTopRowFirstAndComesBackExactly)
{
    const TV::VideoFrameRef original = OnHost(), back = OnHost();
    // Counting up by one gives 2812 different values that a float holds exactly, so a misplaced
    // sample cannot go unnoticed.
    std::iota(Floats(original).begin(), Floats(original).end(), 0.25f);

    const TV::VideoFrameRef first = OnDevice(TV::kPixelFormat_BGRA_4444_32f);
    TV::VideoFrameRef second;
    ASSERT_EQ(first.Query<HX::IGPUFrame>()->CreateSimilarFrame(second), KVL::kOk);
    EXPECT_EQ(second->GetPixelFormat(), HX::kPixelFormat_GPU_BGRA_4444_32f);
    EXPECT_EQ(second->GetPixelAspectRatio(), (zelmediatypes::PixelAspectRatio{4, 3}));
    EXPECT_EQ(second->GetPosition().y, 6);

    ASSERT_EQ(HX::CopyFrame(original, first, kQuality), KVL::kOk);
    ASSERT_EQ(HX::CopyFrame(first, second, kQuality), KVL::kOk);
    EXPECT_EQ(second.Query<HX::IGPUFrame>()->Settle(), KVL::kOk);
    ASSERT_EQ(HX::CopyFrame(second, back, kQuality), KVL::kOk);
    EXPECT_TRUE(std::ranges::equal(Floats(back), Floats(original)));

    // The host's frames start with the bottom row.
    ASSERT_EQ(HX::DownloadRows(second, Floats(back).data(), kWidth * 16), KVL::kOk);
    EXPECT_TRUE(
        std::ranges::equal(Floats(back).first(kWidth * 4), Floats(original).last(kWidth * 4)));
}

TEST(GpuFrames, PaddedRowsCopyExactlyAndKeepTheirPadding)
{
    // These count 16-bit samples, not bytes: a row is 148, the strides 153 and 157. The calls
    // below take bytes and so double them.
    constexpr int kRow = kWidth * 4, kInStride = kRow + 5, kOutStride = kRow + 9;
    // `expected` copies `out` after it was filled with 0xFFFF, so the final comparison also covers
    // the padding, which the download must leave alone.
    std::vector<uint16_t> in(kInStride * kHeight), out(kOutStride * kHeight, 0xFFFF),
        expected = out;
    std::iota(in.begin(), in.end(), 0);
    for (int y = 0; y < kHeight; ++y)
        std::copy_n(&in[y * kInStride], kRow, &expected[y * kOutStride]);

    const TV::VideoFrameRef frame = OnDevice(HX::kPixelFormat_GPU_BGRX_4444_16f);
    EXPECT_EQ(frame.Query<TV::IPixelLayout>()->GetBytesPerPixel(), 8);
    ASSERT_EQ(HX::UploadRows(frame, in.data(), kInStride * 2), KVL::kOk);
    ASSERT_EQ(HX::DownloadRows(frame, out.data(), kOutStride * 2), KVL::kOk);
    EXPECT_EQ(out, expected);
    // A row is 296 bytes, so a stride of 295 would make rows overlap.
    EXPECT_TRUE(KVL::Failed(HX::DownloadRows(frame, out.data(), kRow * 2 - 1)));
}

TEST(GpuFrames, AMappingOnAProcessorReadsAndWritesTheFramesOwnRows)
{
    ASSERT_TRUE(Gpu()->SharesHostMemory()) << "PoCL runs on the processor";
    const TV::VideoFrameRef frame = OnDevice(HX::kPixelFormat_GPU_BGRA_4444_32f);
    std::vector<float> rows(kWidth * kHeight * 4), back(rows.size());
    std::iota(rows.begin(), rows.end(), -7.5f);
    {
        // The mapping has to end before the download, so the block closes it first. Its stride may
        // exceed the 592 bytes of a row, which is why rows are reached through GetRow.
        const HX::MappedFrame mapped(frame, HX::MappedFrame::Access::Write);
        ASSERT_TRUE(mapped);
        ASSERT_GE(mapped.GetStride(), kWidth * 16);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&rows[y * kWidth * 4], kWidth * 4,
                        reinterpret_cast<float*>(mapped.GetRow(y)));
    }
    ASSERT_EQ(HX::DownloadRows(frame, back.data(), kWidth * 16), KVL::kOk);
    EXPECT_EQ(back, rows);

    // Reversed, so that the rows differ from those written through the first mapping and stale
    // contents cannot pass.
    std::reverse(rows.begin(), rows.end());
    ASSERT_EQ(HX::UploadRows(frame, rows.data(), kWidth * 16), KVL::kOk);
    const HX::MappedFrame mapped(frame, HX::MappedFrame::Access::Read);
    ASSERT_TRUE(mapped);
    for (int y = 0; y < kHeight; ++y)
        EXPECT_TRUE(std::equal(&rows[y * kWidth * 4], &rows[(y + 1) * kWidth * 4],
                               reinterpret_cast<const float*>(mapped.GetRow(y))))
            << "row " << y;

    EXPECT_FALSE(HX::MappedFrame(OnHost(), HX::MappedFrame::Access::Read)) << "not a device frame";
}

TEST(GpuFrames, MismatchesAreRefused)
{
    constexpr auto kFloat = HX::kPixelFormat_GPU_BGRA_4444_32f;
    const TV::VideoFrameRef frame = OnDevice(kFloat);
    // One property differs each time. The half-float frame is twice as wide, so its rows have the
    // same 592 bytes (74 times 8, 37 times 16) and a check of sizes alone would not refuse it. The
    // last one is a null frame.
    for (const TV::VideoFrameRef& other :
         {OnDevice(kFloat, kWidth + 1), OnDevice(HX::kPixelFormat_GPU_BGRA_4444_16f, 2 * kWidth),
          OnDevice(kFloat, kWidth, GpuWithoutHalfFrames()), TV::VideoFrameRef()}) {
        EXPECT_TRUE(KVL::Failed(HX::CopyFrame(frame, other, kQuality)));
        EXPECT_TRUE(KVL::Failed(HX::CopyFrame(other, frame, kQuality)));
    }

    // Stays null after both failures: a width of zero, and a packed 8-bit format that is no device
    // format.
    TV::VideoFrameRef none;
    EXPECT_TRUE(KVL::Failed(HX::CreateGPUVideoFrame(none, Gpu(), kFloat, 0, 1, {})));
    EXPECT_TRUE(KVL::Failed(
        HX::CreateGPUVideoFrame(none, Gpu(), TV::kPixelFormat_UYVY_422_8u_709, 2, 2, {})));
    EXPECT_FALSE(none);
}

} // namespace
} // namespace Testing
