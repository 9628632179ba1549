/*
 * Checks what frame buffers carry around their pixels: the pixel aspect, the start of the data,
 * the attributes that pass from one frame to another, the colour matrix and the log of steps.
 * Where simple and complex buffers must behave alike, one loop runs both through the common base
 * class. Most expected values differ from what the frame held before the call, so a call that does
 * nothing fails the test.
 */
#include "tests/engine/framebuffer/support/TestFrames.h"

using namespace Testing;

namespace {

TEST(FrameBuffer, ReadsItsPixelAspectFromItsProperty)
{
    // Each side of the colon is judged alone and falls back to 1: 20 is refused while the 9 beside
    // it stays, and 3x is refused while the 4 stays. 10 is still taken, but 15 is not. Without a
    // colon, or with nothing before it, both sides become 1.
    const struct
    {
        const char* text;
        CUlVector2 aspect;
    } cases[] = {{" 16 :\t15 ", {1, 1}}, {" 1.6 :\t1.5 ", {1.6, 1.5}},
                 {"4:3x", {4, 1}},       {"20:9", {1, 9}},
                 {"0.1:10", {0.1, 10}},  {"1.5", {1, 1}},
                 {":2", {1, 1}},         {"", {1, 1}}};
    for (const auto& each : cases) {
        CUlSimpleFrameBuffer frame;
        // An odd value to start from, so that an aspect of 1:1 can only come from reading the
        // property.
        frame.SetPixelAspect({7, 3});
        frame.GetProperties().SetValue({"Internal.AspectRatioCorrection", each.text});
        frame.ReadPixelAspectProperty();
        EXPECT_EQ(frame.GetPixelAspect(), each.aspect) << each.text;
        EXPECT_EQ(frame.IsPixelAspectSet(), each.text[0] != 0) << each.text;
    }
}

TEST(FrameBuffer, EachKindMakesNewFramesClonesAndMovesItsDataStartOnlyWithinItsBuffer)
{
    std::unique_ptr<CUlFrameBuffer> frames[] = {
        std::make_unique<CUlSimpleFrameBuffer>(),
        std::make_unique<Kestrine::CUlComplexFrameBuffer>()};
    for (auto& frame : frames) {
        SCOPED_TRACE(&frame - frames);
        // An offset set before there is a buffer is dropped, not kept for the later Allocate.
        frame->SetDataOffset(4);
        EXPECT_EQ(frame->GetDataOffset(), 0u) << "no buffer, no offset";
        ASSERT_TRUE(frame->Allocate(5, 3, 4, true, 1000));
        // Five pixels of four bytes make 20 bytes a row, so the 60 bytes hold 0 to 59, and a value
        // tells its own row and column: 23 is row 1, byte 3.
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 20; ++x)
                frame->GetRows()[y][x] = uint8_t(20 * y + x);

        // The new frame must be of the same kind as its maker, though size, pixel width and row
        // direction all differ.
        const auto made = frame->CreateNew(7, 2, 3, false);
        ASSERT_TRUE(made && made->GetConstData());
        EXPECT_EQ(made->IsKindOf(CUlSimpleFrameBuffer::GetTypeID()),
                  frame->IsKindOf(CUlSimpleFrameBuffer::GetTypeID()));
        EXPECT_EQ((std::array{made->GetWidth(), made->GetHeight(), made->GetBytesPerPixel()}),
                  (std::array{7u, 2u, 3u}));
        EXPECT_FALSE(made->IsTopToBottom());

        const auto clone = frame->Clone();
        ASSERT_TRUE(clone);
        clone->GetRows()[1][0] = 99;
        EXPECT_EQ(frame->GetConstRows()[1][0], 20) << "the clone's pixels are its own";
        EXPECT_EQ(clone->GetConstRows()[2][19], 59);

        // One row on: the first row shows the second. Past the end, the view stays.
        const uint64_t stride = frame->GetLineStride();
        const uint64_t room = frame->GetBufferSize();
        frame->SetDataOffset(stride);
        EXPECT_EQ(frame->GetConstRows()[0][3], 23);
        frame->SetDataOffset(room);
        EXPECT_EQ(frame->GetDataOffset(), stride);
        // From the data start, three rows take two strides and the 20 bytes of the last row. This
        // offset leaves only 19 for that row, so it is refused and the earlier offset stays.
        frame->SetDataOffset(room - 2 * stride - 19);
        EXPECT_EQ(frame->GetDataOffset(), stride);
        frame->SetDataOffset(room - 2 * stride - 20); // the last pixel ends the buffer
        EXPECT_EQ(frame->GetDataOffset(), room - 2 * stride - 20);
        frame->SetDataOffset(0);
        EXPECT_EQ(frame->GetConstRows()[0][3], 3);
    }
}

TEST(FrameBuffer, AColourWordBecomesFourFractionsInByteOrder)
{
    // The lowest byte is the first fraction: 0x336699CC gives 0xCC / 255 = 0.8 first and 0x33 /
    // 255 = 0.2 last.
    const std::pair<uint32_t, Rgba> cases[] = {{0xFF000000, {0, 0, 0, 1}},
                                               {0x00FF8001, {1 / 255.0f, 128 / 255.0f, 1, 0}},
                                               {0x336699CC, {0.8f, 0.6f, 0.4f, 0.2f}}};
    for (const auto& [color, expected] : cases)
        EXPECT_EQ(CUlSimpleFrameBuffer::ColorToFloat(color), expected) << std::hex << color;
}

TEST(FrameBuffer, CopyingAttributesMergesPropertiesAndReplacesTheRest)
{
    const auto source =
        NoiseFrame(5, 3, {PixelType::RGB, SamplePrecision::Int8, ChannelOrder::BGR});
    // A full width of 0 means that none is set, so the copy reports its own width of 7, and not
    // the source's 5.
    source->SetFullSize(0, 1080);
    source->SetPixelAspect({4, 3});
    source->GetCarriedValues().mMarked = true;
    source->GetSourceDescription().mBayerPattern = BayerPattern::RGGB;
    source->GetProperties().SetValue({"Both", "theirs"});

    const auto frame = NoiseSurface(7, 2, 3, false);
    frame->GetProperties().SetValue({"Both", "ours"});
    frame->GetProperties().SetValue({"Own", "ours"});
    frame->GetPipeline().AppendText("Replaced");
    // False leaves the Bayer pattern out; the second call, with true, brings it along. Neither
    // call touches the channel order, which describes the frame's own pixels.
    frame->CopyAttributes(*source, false);
    EXPECT_EQ(frame->GetFullWidth(), 7u);
    EXPECT_EQ(frame->GetFullHeight(), 1080u);
    EXPECT_EQ(frame->GetPixelAspect(), (CUlVector2{4, 3}));
    EXPECT_TRUE(frame->GetCarriedValues().mMarked);
    EXPECT_EQ(frame->GetProperties().GetString("Both"), "theirs");
    EXPECT_EQ(frame->GetProperties().GetString("Own"), "ours");
    EXPECT_EQ(LogOf(*frame), LogOf(*source));
    EXPECT_EQ(frame->GetChannelOrder(), ChannelOrder::RGB);
    EXPECT_STREQ(GetBayerPatternName(frame->GetSourceDescription().mBayerPattern), "NONE");

    frame->CopyAttributes(*source, true);
    EXPECT_STREQ(GetBayerPatternName(frame->GetSourceDescription().mBayerPattern), "RGGB");
    EXPECT_TRUE(frame->IsKindOf(CUlFrameBuffer::GetTypeID()));
    EXPECT_FALSE(frame->IsKindOf(Frame::GetTypeID()));
    EXPECT_TRUE(source->IsKindOf(Frame::GetTypeID()));
}

TEST(FrameBuffer, TheDefaultColorMatrixIsThatOfBt601)
{
    // The last column moves the two chroma values, stored around 0.5, back to zero: -0.701 is
    // -1.402 / 2, and 0.529136 is (0.344136 + 0.714136) / 2.
    constexpr float kPublished[3][4] = {
        {1, 0, 1.402f, -0.701f}, {1, -0.344136f, -0.714136f, 0.529136f}, {1, 1.772f, 0, -0.886f}};
    Frame frame;
    frame.SetYCbCrMatrixFromSettings();
    EXPECT_TRUE(frame.GetSourceDescription().mHasColorMatrix);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(frame.GetSourceDescription().mColorMatrix[i / 4][i % 4],
                    kPublished[i / 4][i % 4], 1e-6);
}

TEST(PipelinePath, PrependsInOrderAlsoItself)
{
    CUlPipelinePath path, earlier;
    path.AppendText("C");
    earlier.AppendText("B");
    earlier.InsertAt(0, std::make_unique<CUlPipelinePath::CStringStep>("A"));
    path.PrependCopy(earlier);
    // Prepending a path to itself must take just the three steps that were there at the start,
    // although the list grows meanwhile: A B C becomes six steps.
    path.PrependCopy(path);
    // ToString has to replace this text, not append to it.
    CUlString text = "stale";
    path.ToString(text);
    EXPECT_EQ(text, "A\nB\nC\nA\nB\nC\n");
}

} // namespace
