/*
 * Wraps host and device video frames in CUlVideoFrameBuffer and checks what the adapter reports,
 * reads, copies and refuses. PaddedFrame supplies host frames with known bytes, and device frames
 * are either uploaded from those bytes or made from a formula. Exact copies are compared row by
 * row with the source, while the refusal test compares the host's bytes before and after. The last
 * test covers an adapter that describes a proxy level without having pixels.
 */
#include "engine/gpu/device/CUlVideoFrameBuffer.h"

#include "platform/frames/VideoFrames.h"
#include "platform/framework/PixelFormats.h"
#include "tests/support_gpu/GpuTest.h"

#include <gmock/gmock.h>
#include <numeric>

namespace {

using namespace Testing;
using testing::ElementsAre;
using zelmediatypes::PixelFormat;

constexpr int kWidth = 37, kHeight = 19;

/// Bytes that count up, with padding between the rows and none after the last.
struct PaddedFrame final : TV::IVideoFrame, TV::IPixelData, TV::IPixelLayout
{
    // The size comes from GetLineStride, which reads pixelBytes, so pixelBytes must be declared
    // before bytes. With 4-byte pixels the stride is 37 * 4 + 24 = 172 and the buffer holds 19 *
    // 172 - 24 = 3244 bytes.
    PaddedFrame(PixelFormat format, int pixelBytes)
        : format(format), pixelBytes(pixelBytes), bytes(kHeight * GetLineStride() - 24)
    {
        std::iota(bytes.begin(), bytes.end(), 0);
    }

    // The bounds do not start at 0, so a width or height taken from the right or bottom edge alone
    // would be wrong.
    SvRect GetBounds() const override { return {2, 3, 2 + kWidth, 3 + kHeight}; }
    PixelFormat GetPixelFormat() const override { return format; }
    // 2 to 2 is a square pixel, which the adapter must not report as a set aspect.
    zelmediatypes::PixelAspectRatio GetPixelAspectRatio() const override { return {2, 2}; }
    TV::FramePosition GetPosition() const override { return {}; }
    uint8_t* GetData() const override { return bytes.data(); }
    size_t GetImageSize() const override { return bytes.size(); }
    size_t GetBufferSize() const override { return bytes.size(); }
    int32_t GetBytesPerPixel() const override { return pixelBytes; }
    int32_t GetLineStride() const override { return kWidth * pixelBytes + 24; }

    PixelFormat format;
    int pixelBytes;
    // Mutable because GetData is const and still has to return a writable pointer.
    mutable std::vector<uint8_t> bytes;
};

std::array<int, 4> Pixel8(const CUlFrameBuffer& frame, uint32_t x, uint32_t y)
{
    // Starting at 9 makes a call that writes nothing differ from one that returns zeros.
    uint8_t r = 9, g = 9, b = 9, a = 9;
    frame.GetPixel8(x, y, r, g, b, a);
    return {r, g, b, a};
}

TEST(VideoFrameBuffer, CopiesPaddedHostFramesAndDeviceFramesExactly)
{
    const struct
    {
        PixelFormat format;
        int pixelBytes;
        SamplePrecision precision;
        bool onDevice;
    } cases[] = {{TV::kPixelFormat_BGRA_4444_8u, 4, SamplePrecision::Int8, false},
                 {TV::kPixelFormat_BGRA_4444_16u, 8, SamplePrecision::Int16, false},
                 {TV::kPixelFormat_BGRP_4444_32f_Linear, 16, SamplePrecision::Float32, false},
                 {HX::kPixelFormat_GPU_BGRX_4444_16f, 8, SamplePrecision::Float16, true},
                 {HX::kPixelFormat_GPU_BGRA_4444_32f, 16, SamplePrecision::Float32, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        const auto rows = KVL::MakeRef<PaddedFrame>(c.format, c.pixelBytes);
        TV::VideoFrameRef frame = rows;
        if (c.onDevice) {
            // The device frame receives the same bytes as the host frame, with the host's stride
            // so that the padding is skipped. Both kinds can then be checked against rows.
            Require(HX::CreateGPUVideoFrame(frame, Gpu(), c.format, kWidth, kHeight, {}));
            Require(HX::UploadRows(frame, rows->GetData(), rows->GetLineStride()));
        }
        const CUlVideoFrameBuffer adapter(frame);
        EXPECT_EQ(adapter.IsDeviceFrame(), c.onDevice);
        EXPECT_FALSE(adapter.IsPixelAspectSet());

        const auto copy = CUlVideoFrameBuffer::CreateComplexCopy(adapter);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->GetFormat(),
                  Kestrine::SFrameBufferFormat(PixelType::RGBA, c.precision, ChannelOrder::BGR,
                                               false, c.onDevice));
        // Host frames are stored bottom row first, so their memory row 0 is row 18 of the copy;
        // device frames keep their order. Just kWidth pixels are compared, which leaves out the
        // padding.
        for (int y = 0; y < kHeight; ++y)
            EXPECT_EQ(std::memcmp(copy->GetConstRows()[c.onDevice ? y : kHeight - 1 - y],
                                  &rows->bytes[y * rows->GetLineStride()], kWidth * c.pixelBytes),
                      0);

        std::array<float, 4> read, copied;
        ASSERT_TRUE(adapter.ReadPixel(kWidth - 1, 2, read.data()));
        copy->ReadPixel(kWidth - 1, 2, copied.data());
        // Comparing bytes demands identical bits and would accept a NaN, which is unequal to
        // itself as a float.
        EXPECT_EQ(std::memcmp(&read, &copied, sizeof read), 0);
    }
}

TEST(VideoFrameBuffer, IsNoDestinationOfAConversion)
{
    const auto rows = KVL::MakeRef<PaddedFrame>(TV::kPixelFormat_BGRA_4444_8u, 4);
    const std::vector<uint8_t> before = rows->bytes;
    CUlVideoFrameBuffer adapter(rows);
    // Int8 has the adapter's own layout and Float32 needs a real conversion; both must be refused,
    // and neither may leave the source's properties behind.
    for (const auto precision : {SamplePrecision::Int8, SamplePrecision::Float32}) {
        const auto source = Kestrine::CUlComplexFrameBuffer::Create(
            kWidth, kHeight, {PixelType::RGBA, precision, ChannelOrder::BGR});
        std::memset(source->GetData(), 0x3C, source->GetImageSize());
        source->GetProperties().SetValue({"Name", "value"});
        EXPECT_FALSE(source->ConvertInto(adapter));
        EXPECT_EQ(adapter.GetProperties().GetCount(), 0u);
    }

    // The layout is the host's; every operation that would change the pixels is refused.
    EXPECT_THAT((std::array<uint64_t, 5>{adapter.GetBytesPerPixel(), adapter.GetLineStride(),
                                         adapter.GetImageSize(), adapter.GetBufferSize(),
                                         adapter.GetDataOffset()}),
                ElementsAre(4, kWidth * 4 + 24, before.size(), before.size(), 0));
    EXPECT_TRUE(!adapter.IsTopToBottom() && adapter.HasAlpha());
    EXPECT_EQ(adapter.GetChannelOrder(), ChannelOrder::BGR);
    EXPECT_FALSE(adapter.Allocate(4, 4, 4, true));
    EXPECT_TRUE(!adapter.GetData() && !adapter.GetRows() && !adapter.GetConstRows());
    EXPECT_TRUE(!adapter.Clone() && !adapter.CreateNew(4, 4, 4, true));
    // These calls return nothing, so a refusal shows only in the size, channel order and bytes
    // checked after them.
    adapter.SetDataOffset(8);
    adapter.Crop({1, 1, 3, 3});
    adapter.FlipVertical();
    adapter.DrawTestPattern();
    adapter.SetChannelOrder(ChannelOrder::RGB);
    adapter.ConvertChannelOrder(ChannelOrder::RGB);
    adapter.StripAlpha();
    EXPECT_FALSE(adapter.LegalizeNTSC());
    EXPECT_THAT((std::array{adapter.GetWidth(), adapter.GetHeight(), adapter.GetBytesPerPixel()}),
                ElementsAre(kWidth, kHeight, 4));
    EXPECT_EQ(adapter.GetChannelOrder(), ChannelOrder::BGR);
    EXPECT_EQ(rows->bytes, before);
}

TEST(VideoFrameBuffer, GivesRoundedPixelsInsideTheFrameAndZerosOutside)
{
    const CUlVideoFrameBuffer adapter(MakeDeviceFrame(Formulas::Picture::Make(
        3, 2, [](int x, int y) { return Formulas::Vec(x / 4.0, 2 * y, -1, 0.25); })));
    // At x 2, y 1 the formula gives 0.5, 2, -1 and 0.25. Times 255, 127.5 rounds to 128, 2 is
    // limited to 255, -1 to 0, and 63.75 rounds to 64.
    EXPECT_THAT(Pixel8(adapter, 2, 1), ElementsAre(128, 255, 0, 64));
    // Column 3 and row 2 are the first ones outside the 3 by 2 picture.
    EXPECT_THAT(Pixel8(adapter, 3, 1), ElementsAre(0, 0, 0, 0));
    EXPECT_THAT(Pixel8(adapter, 0, 2), ElementsAre(0, 0, 0, 0));
    // The pixels are on the device, so there is no host pointer to give, and the call throws
    // instead of returning null.
    EXPECT_THROW(adapter.GetConstData(), KVL::NullInterfaceException);
}

TEST(VideoFrameBuffer, StandsForAFrameAtAProxyLevel)
{
    TV::VideoFrameRef full;
    Require(QB::CreateVideoFrame(TV::kPixelFormat_UYVY_422_8u_709, 1920, 4, {4, 3}, full));
    FrameBufferRenderKey key;
    // Level 3 divides by 8: 1920 becomes 240, and a height of 4 still gives one row. The full size
    // stays available beside it.
    key.level = 3;
    const CUlVideoFrameBuffer proxy({}, 0, full, key);
    EXPECT_THAT((std::array{proxy.GetWidth(), proxy.GetHeight(), proxy.GetFullWidth(),
                            proxy.GetFullHeight(), proxy.GetLineStride()}),
                ElementsAre(240, 1, 1920, 4, 0));
    EXPECT_DOUBLE_EQ(proxy.GetPixelAspect().x, 4.0 / 3);
    EXPECT_TRUE(proxy.IsDeviceFrame());
    EXPECT_THAT((std::array<uint64_t, 3>{proxy.GetBytesPerPixel(), proxy.GetImageSize(),
                                         proxy.GetBufferSize()}),
                ElementsAre(0, 0, 0));
    // Even a position inside the proxy's extent reads as zeros while there is no frame behind it.
    EXPECT_THAT(Pixel8(proxy, 0, 0), ElementsAre(0, 0, 0, 0));

    // A frame in a pixel format that cannot be copied exactly gives null, whereas an adapter
    // without any frame throws.
    EXPECT_EQ(CUlVideoFrameBuffer::CreateComplexCopy(CUlVideoFrameBuffer(full)), nullptr);
    EXPECT_THROW(CUlVideoFrameBuffer::CreateComplexCopy(proxy), KVL::NullInterfaceException);
    // A proxy needs the full frame to take its size from, so a null one throws on construction, as
    // does wrapping a null frame directly.
    EXPECT_THROW(CUlVideoFrameBuffer({}, 0, {}, key), KVL::NullInterfaceException);
    EXPECT_THROW(CUlVideoFrameBuffer(TV::VideoFrameRef{}), KVL::NullInterfaceException);
}

} // namespace
