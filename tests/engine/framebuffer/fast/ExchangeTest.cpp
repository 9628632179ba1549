/*
 * Checks how fast frame buffers trade pictures with complex and simple frame buffers, and how they
 * take blocks of memory from a caller. A test builds one side, converts it and compares samples by
 * their place in the picture, so lane order and orientation drop out of the comparison. Comparing
 * pointers tells a conversion that shares memory from one that copies, and the widths are chosen
 * to lead to one or the other. Layouts that cannot be converted are checked for a refusal.
 */
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"
#include "tests/engine/framebuffer/fast/FastFrames.h"

using namespace Kestrine;
using namespace Testing;
using Complex = CUlComplexFrameBuffer;

namespace {

std::unique_ptr<Complex> MakeComplex(uint32_t width, const SFrameBufferFormat& format)
{
    auto frame = Complex::Create(width, 3, format);
    for (uint32_t i = 0; i < width * 3; ++i) {
        // The periods 7, 11, 13 and 5 share no factor, so neighbouring pixels and channels differ
        // and a shifted or swapped copy shows. Pixel 8, for example, gets 1/7, 8/11, 8/13 and 3/5.
        float rgba[] = {i % 7 / 7.f, i % 11 / 11.f, i % 13 / 13.f, 1};
        // Two bits of alpha hold 0, 1/3, 2/3 and 1. A value such as 0.2 would not come back within
        // the tolerance, so that format keeps its 1.
        if (format.precision != SamplePrecision::Int10Plus2)
            rgba[3] = i % 5 / 5.f;
        frame->WritePixel(i % width, i / width, rgba);
    }
    return frame;
}

// ReadPixel gives shares of one, and multiplying by white turns them into the codes that Matches
// reads. The tolerance is 0.255 for 8 bits, less than one code, and about 65 codes for 16 bits.
testing::AssertionResult SameAsComplex(const Fast& fast, const Complex& frame)
{
    const double white = White(fast.GetShape().dataType);
    const auto read = [&](int x, int y, int c) {
        float rgba[4];
        frame.ReadPixel(x, y, rgba);
        return rgba[c] * white;
    };
    return Matches(fast, read, white / 1000);
}

} // namespace

TEST(FastExchange, EveryComplexFormatIsSharedOrCopied)
{
    using enum SamplePrecision;
    for (const PixelType type : {PixelType::Intensity, PixelType::RGB, PixelType::RGBA})
        for (const SamplePrecision precision : {Int8, Int10, Int10Plus2, Int16, Float16, Float32})
            for (int flags = 0; flags < 16; ++flags) {
                // Bit 1 of flags is the channel order, bit 2 the byte order, bit 4 the last field
                // of the format and bit 8 the width.
                const bool bigEndian = flags & 2, padded = flags & 8;
                const auto frame =
                    MakeComplex(padded ? 37 : 64, {type, precision, ChannelOrder(flags & 1),
                                                   bigEndian, bool(flags & 4)});
                Fast fast;
                ASSERT_TRUE(fast.ImportComplexFrameBuffer(*frame));
                EXPECT_TRUE(SameAsComplex(fast, *frame))
                    << int(type) << " " << int(precision) << " " << flags;
                // Memory is shared when no sample has to move or change. RGB, the width 37,
                // ten-bit samples and big-endian samples wider than a byte all force a copy. The
                // test >= Int16 relies on the ten-bit precisions standing before Int16 in the
                // enum.
                EXPECT_EQ(fast.GetPlane(0) == frame->GetSharedBuffer(),
                          type != PixelType::RGB && !padded &&
                              (precision == Int8 || (precision >= Int16 && !bigEndian)));
                // A buffer that already holds a picture refuses a second import; the next test
                // calls Reset between imports for that reason.
                EXPECT_FALSE(fast.ImportComplexFrameBuffer(*frame));
            }
    Fast refused;
    EXPECT_FALSE(refused.ImportComplexFrameBuffer(*MakeComplex(4, {PixelType::RGBA, Int32})));
    EXPECT_EQ(refused.GetState(), Fast::State::Empty);

    // Made over a frame, the buffer shares its memory; a layout it cannot share leaves it empty.
    const auto shareable = MakeComplex(64, {PixelType::RGBA, Float32});
    const Fast over(*shareable);
    EXPECT_EQ(over.GetPlane(0), shareable->GetSharedBuffer());
    EXPECT_TRUE(SameAsComplex(over, *shareable));
    EXPECT_EQ(Fast(*MakeComplex(64, {PixelType::RGB, Int8})).GetState(), Fast::State::Empty);
}

TEST(FastExchange, TheMatrixAndThePatternTravelBothWays)
{
    for (const uint32_t width : {64, 37}) {
        // 64 pixels of Int8 are shared and 37 of Int10 are copied, so the description is checked
        // along both paths.
        const auto colour = MakeComplex(
            width, {PixelType::RGBA, width == 64 ? SamplePrecision::Int8 : SamplePrecision::Int10});
        SSourceDescription& video = colour->GetSourceDescription();
        video.mHasColorMatrix = true;
        video.mColorMatrix = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}};
        Fast fast;
        ASSERT_TRUE(fast.ImportComplexFrameBuffer(*colour));
        EXPECT_EQ(fast.GetShape().channelLayout, Layout::YCbCrA);
        EXPECT_EQ(fast.GetColorMatrix(Fast::kToRGB)[1][2], 7);
        EXPECT_EQ(fast.ToComplexFrameBuffer(false)->GetSourceDescription().mColorMatrix,
                  video.mColorMatrix);

        for (const BayerPattern pattern : {BayerPattern::None, BayerPattern::GRBG}) {
            const auto mosaic = MakeComplex(width, {PixelType::Intensity, SamplePrecision::Int16});
            SSourceDescription& raw = mosaic->GetSourceDescription();
            raw.mBayerPattern = pattern;
            raw.mIsRawBayer = raw.mBayerPatternSet = pattern != BayerPattern::None;
            raw.mHasColorMatrix = !raw.mIsRawBayer;
            fast.Reset();
            ASSERT_TRUE(fast.ImportComplexFrameBuffer(*mosaic));
            EXPECT_TRUE(SameAsComplex(fast, *mosaic));
            const auto back = fast.ToComplexFrameBuffer(false);
            EXPECT_EQ(back->GetSourceDescription().mBayerPattern, pattern);
            EXPECT_EQ(back->GetSourceDescription().mIsRawBayer, raw.mIsRawBayer);
        }
    }
}

TEST(FastExchange, AComplexFrameLiesOverTheSameMemory)
{
    for (const Type type : {Type::UInt8, Type::UInt16, Type::Float16, Type::Float32})
        for (const Order order : {Order::RGBA, Order::BGRA, Order::ARGB})
            for (const bool turned : {false, true}) {
                Fast fast = Noise(Shape(13, 3, type, false, order, turned, turned));
                // The conversion below may rearrange the samples inside the shared memory, so the
                // reference needs planes of its own.
                const Fast before = CopyOf(fast);
                // With false the memory must stay as it is, which rules out turned frames and
                // ARGB. With true the samples are reordered in place, and the complex frame still
                // starts at the same address.
                EXPECT_EQ(!fast.ToComplexFrameBuffer(false), turned || order == Order::ARGB);
                const auto frame = fast.ToComplexFrameBuffer(true);
                ASSERT_TRUE(frame);
                EXPECT_EQ(frame->GetConstData(), fast.GetRow(0, 0));
                EXPECT_TRUE(SameAsComplex(before, *frame));
            }
    EXPECT_FALSE(Noise(Shape(4, 4, Type::UInt10)).ToComplexFrameBuffer(true));
    EXPECT_FALSE(Noise(Shape(4, 4, Type::UInt8, true)).ToComplexFrameBuffer(true));
}

TEST(FastExchange, ASimpleFrameSharesRowsWithoutPadding)
{
    // 112 pixels take 448 bytes, a multiple of 64, and 100 take 400, which is not even a multiple
    // of 32.
    for (const uint32_t width : {100, 112}) {
        const Fast fast = Noise(
            Shape(width, 3, Type::UInt8, false, width == 100 ? Order::BGRA : Order::RGBA, true));
        const auto frame = fast.ToSimpleFrameBuffer();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->GetConstData() == fast.GetRow(0, 0), width == 112);
        EXPECT_TRUE(Matches(fast, [&](int x, int y, int c) {
            uint8_t p[4];
            frame->GetPixel8(x, y, p[0], p[1], p[2], p[3]);
            return p[c];
        }));
    }
    EXPECT_FALSE(Noise(Shape(4, 4, Type::UInt16)).ToSimpleFrameBuffer());
}

TEST(FastExchange, OnlyBlocksThatFitAreAttached)
{
    const auto memory = AllocateAligned<uint8_t>(512);
    // The frame needs 16 x 4 x 4 = 256 bytes. One byte less is refused, and so is 342, the first
    // size above four thirds of the need. A start at offset 32 is accepted, one at 16 is not.
    const struct
    {
        size_t offset, size;
        bool fits;
    } cases[] = {
        {0, 256, true}, {32, 341, true}, {0, 255, false}, {0, 342, false}, {16, 256, false}};
    for (const auto& [offset, size, fits] : cases) {
        const auto block = MakeSharedRef<CUlSharedBuffer>(memory.get() + offset, size, size);
        Fast fast(16, 4, false, Type::UInt8, Layout::RGBA, Order::RGBA);
        // A packed frame has a single plane, so two blocks are too many.
        EXPECT_FALSE(fast.AttachBuffers({block.Get(), block.Get()}));
        EXPECT_EQ(fast.AttachBuffers({block.Get()}), fits);
        // The count also proves that the refused call above kept no reference.
        EXPECT_EQ(block->GetRefCount(), 1u + fits);
    }
}
