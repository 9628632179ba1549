#include "engine/framebuffer/format/FrameBufferRenderKey.h"
#include "tests/engine/framebuffer/support/TestFrames.h"

using namespace Testing;
using enum SamplePrecision;

namespace {

TEST(PixelFormat, Strides)
{
    const struct
    {
        Format format;
        uint32_t bytesPerPixel, stride, aligned;
    } widthFive[] = {
        {{PixelType::RGB, Int8}, 3, 16, 64},       {{PixelType::RGBA, Int10}, 0, 28, 0},
        {{PixelType::RGB, Int10}, 4, 20, 0},       {{PixelType::Intensity, Int10}, 0, 8, 0},
        {{PixelType::RGBA, Int10Plus2}, 4, 20, 0}, {{PixelType::RGB, Float16}, 6, 32, 64},
        {{PixelType::Intensity, Int32}, 4, 20, 0}, {{PixelType::RGBA, Float32}, 16, 80, 128},
    };
    for (auto each : widthFive) {
        EXPECT_EQ(each.format.GetBytesPerPixel(), each.bytesPerPixel);
        EXPECT_EQ(each.format.GetLineStride(5), each.stride);
        each.format.AlignLineStride(5);
        EXPECT_EQ(each.format.lineStride, each.aligned);
        EXPECT_EQ(each.format.GetLineStride(5), std::max(each.stride, each.aligned));
    }
    EXPECT_EQ(Format(PixelType::RGBA, Float32).GetImageSize(65536, 65536), uint64_t{1} << 36);
}

TEST(PixelFormat, EqualityIgnoresWhatHasNoMeaning)
{
    const auto otherOrder = [](PixelType type) {
        return Format(type, Int16) == Format(type, Int16, ChannelOrder::BGR);
    };
    const auto otherEnd = [](SamplePrecision p) {
        return Format(PixelType::RGB, p) ==
               Format(PixelType::RGB, p, ChannelOrder::RGB, true, true, 99);
    };
    EXPECT_TRUE(otherOrder(PixelType::Intensity));
    EXPECT_FALSE(otherOrder(PixelType::RGB));
    EXPECT_TRUE(otherEnd(Int8));
    EXPECT_FALSE(otherEnd(Int10));
}

TEST(PixelFormat, Descriptions)
{
    EXPECT_EQ(Describe({PixelType::RGBA, Float32}),
              "Format: Type = RGBA, Precision = 32 bit float, Channel order =  RGB(A), Little "
              "Endian, Top to bottom");
    EXPECT_EQ(
        Describe({PixelType::Intensity, Int8, ChannelOrder::BGR, true, false, 5000000000, 64}),
        "Format: Type = Intensity, Precision = 8 bits, Bottom to top, Buffer size = 5000000000, "
        "Line stride = 64");
    EXPECT_EQ(Describe({PixelType{512}, SamplePrecision{7}, ChannelOrder::None, true}),
              "Format: Type = Invalid, Precision = Invalid, Channel order =  None (error), Big "
              "Endian, Top to bottom");
}

std::string Rewritten(const char* text)
{
    CUlString written = "refused";
    if (const auto key = FrameBufferRenderKey::Parse(text))
        key->ToString(written);
    return written.GetText();
}

TEST(RenderKey, TextForm)
{
    const std::pair<const char*, const char*> cases[] = {
        {"2,max16f[W50],best", "2,max16f[W50],best"},
        {" -2 , 32F [ w50% h25% ] , BETTER , Dirty\n", "2,32f[W50% H25%],better,dirty"},
        {"1,DRAFT,dirty", "1,draft,dirty"},
        {"0", "0"},
        {"3,", "3"},
        {"1,12", "1"},
        {"0,trans[100% 100%]", "0,trans"},
        {"4", "refused"},
        {"1x,8", "refused"},
        {"best", "refused"},
    };
    for (const auto& [text, written] : cases)
        EXPECT_EQ(Rewritten(text), written) << text;

    auto key = *FrameBufferRenderKey::Parse("3[fit 10 10]");
    key.SetScaleFromLevel();
    EXPECT_EQ(key.scale.Format(), "W12.5% H12.5%");
}

TEST(RenderKey, ChoosesTheSampleType)
{
    // The answers to requests for the types 1 to 5.
    const std::pair<const char*, const char*> cases[] = {
        {"0,8", "11111"},           {"0,max16f[50%]", "13344"}, {"1,max16f", "13344"},
        {"1,max16f[50%]", "11111"}, {"0,32f", "22222"},         {"0,trans", "12344"},
        {"0,draft", "12311"},
    };
    for (const auto& [text, answers] : cases)
        for (uint32_t type = 1; type <= 5; ++type)
            EXPECT_EQ(
                int(FrameBufferRenderKey::Parse(text)->GetFastDataType(CUlFastDataType{type})),
                answers[type - 1] - '0')
                << text;
}

} // namespace
