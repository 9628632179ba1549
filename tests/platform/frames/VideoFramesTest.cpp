/*
 * Checks how frames are sized, placed, refused and shared. Most tests create a frame through a
 * status-returning function and then look at its bytes. A sub-frame is a second view of the same
 * memory, so the last two tests change a property through one frame or handle and read it through
 * another.
 */
#include "platform/frames/VideoFrames.h"
#include "platform/core/RecycledMemory.h"
#include "platform/frames/OwnedSvPix.h"
#include "platform/framework/PixelFormats.h"

#include <gtest/gtest.h>

using TV::SDKToBEPixelFormat;
using enum SvPixelFormat;

TEST(VideoFrames, HaveTheSizeOfAnUncompressedSample)
{
    struct Case
    {
        SvPixelFormat format;
        int32_t width, height;
        size_t size;
    };
    // Odd widths show the rounding. UYVY pairs pixels, so 33 become 34 at 2 bytes, times 17 rows:
    // 1156. V210 packs 48 pixels into 128 bytes, so 1280 need 27 groups, 3456 bytes a row. Planar
    // 4:2:0 adds two planes of 17 by 9 to 561: 867.
    const Case cases[] = {
        {BGRA_4444_8u, 33, 17, 2244},           {UYVY_422_8u_601, 33, 17, 1156},
        {V210_422_10u_709, 1280, 720, 2488320}, {YUV_420_Planar_8u_709, 33, 17, 867},
        {VUYA_4444_32f_709, 3, 2, 96},          {DV25_525, 720, 480, 120000},
        {DV100_1080_50, 1440, 1080, 576000},    {DV100_720_60, 960, 720, 240000},
    };
    for (const Case& c : cases) {
        TV::VideoFrameRef frame;
        ASSERT_EQ(QB::CreateVideoFrame(SDKToBEPixelFormat(c.format), c.width, c.height, {}, frame),
                  KVL::kOk);
        EXPECT_EQ(QB::GetFrameBytes(frame).size(), c.size) << PixelFormatToText(c.format);
    }
}

TEST(VideoFrames, AbsurdRequestsAreRefused)
{
    TV::VideoFrameRef frame;
    // At 16 bytes a pixel, a side of 16384 needs exactly 2^32 bytes, which would wrap to 0 in 32
    // bits. INT32_MAX overflows even 64 bits.
    for (const int32_t side : {0, -1, 16384, 65535, INT32_MAX}) {
        EXPECT_LT(QB::CreateVideoFrame(TV::kPixelFormat_BGRA_4444_32f, side, side, {}, frame), 0);
    }
    EXPECT_LT(QB::CreateVideoFrame(SDKToBEPixelFormat(CompressedMPEG420), 16, 16, {}, frame), 0);
    EXPECT_LT(QB::CreateDataFrame(SDKToBEPixelFormat(RawBuffer), 1, 1, {}, SIZE_MAX - 8, frame), 0);
    // The picture needs 99 * 99 * 4 = 39204 bytes, far more than the 4 offered.
    EXPECT_LT(QB::CreateDataFrame(TV::kPixelFormat_BGRA_4444_8u, 99, 99, {}, 4, frame), 0);
    // The refusals above must have left the reference empty.
    EXPECT_THROW(frame->GetBounds(), KVL::NullInterfaceException);
}

TEST(VideoFrames, WholeSectorsFitAroundAPlacedFrame)
{
    TV::VideoFrameRef frame;
    ASSERT_EQ(
        QB::CreateVideoFrame(TV::kPixelFormat_BGRA_4444_8u, 33, 17, {}, frame, {4096, 4080, 4096}),
        KVL::kOk);
    uint8_t* firstSector = QB::GetFrameBytes(frame).data() - 4080;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(firstSector) % 4096, 0u);
    // The picture's 2244 bytes start at 4080 and end at 6324, which takes two whole sectors of
    // 4096.
    EXPECT_GE(frame.Query<TV::IPixelData>()->GetBufferSize(), 8192u);
    std::memset(firstSector, 1, 8192);
}

TEST(VideoFrames, ASubFrameSharesMemoryAndTheFailureMark)
{
    const size_t handlesBefore = QB::CountLiveSvPix();
    TV::VideoFrameRef whole;
    TV::VideoFrameRef part;
    ASSERT_EQ(QB::CreateVideoFrame(SDKToBEPixelFormat(YUYV_422_8u_709), 16, 1088, {}, whole),
              KVL::kOk);
    // One row more than the 1088 that the frame has.
    EXPECT_LT(QB::CreateVideoSubFrame(whole, {0, 0, 16, 1089}, part), 0);
    ASSERT_EQ(QB::CreateVideoSubFrame(whole, {0, 0, 16, 1080}, part), KVL::kOk);
    EXPECT_EQ(QB::GetFrameBytes(part).data(), QB::GetFrameBytes(whole).data());
    EXPECT_EQ(QB::GetFrameBytes(part).size(), 32u * 1080);
    EXPECT_FALSE(QB::IsFrameFailed(part));
    {
        const QB::OwnedSvPix pix(QB::NewSvPixFromVideoFrame(whole));
        QB::MarkFrameFailed(pix.Get());
        EXPECT_EQ(QB::CountLiveSvPix(), handlesBefore + 1);
    }
    EXPECT_TRUE(QB::IsFrameFailed(part));
    EXPECT_EQ(QB::CountLiveSvPix(), handlesBefore);
}

// A picture that the host collected leaves play's count of memory through any frame that shares
// its memory, once, and its release then takes nothing more from the count.
TEST(VideoFrames, AFrameLeavesItsTallyThroughASubFrame)
{
    const auto tally = std::make_shared<vodurav::utility::MemoryTally>();
    TV::VideoFrameRef whole;
    {
        const vodurav::utility::CountingFor counting(tally);
        ASSERT_EQ(QB::CreateVideoFrame(SDKToBEPixelFormat(UYVY_422_8u_601), 1920, 1088, {}, whole),
                  KVL::kOk);
    }
    // The block may be larger than the picture's 4,177,920 bytes. It stays counted after the
    // counting scope has ended.
    EXPECT_GE(tally->GetBytes(), size_t(1920) * 1088 * 2);
    TV::VideoFrameRef part;
    ASSERT_EQ(QB::CreateVideoSubFrame(whole, {0, 0, 1920, 1080}, part), KVL::kOk);
    QB::LeaveTally(part);
    EXPECT_EQ(tally->GetBytes(), 0u);
    // Leaving twice must not subtract twice, as an unsigned count would wrap to a huge value.
    QB::LeaveTally(whole);
    QB::LeaveTally({});
    whole = {};
    part = {};
    EXPECT_EQ(tally->GetBytes(), 0u);
}
