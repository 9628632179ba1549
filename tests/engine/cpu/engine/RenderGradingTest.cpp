// A look at a time over a frame: one key, or the fade between two.
#include "engine/cpu/engine/RenderGrading.h"
#include "engine/look/grading/CGrading.h"
#include "engine/look/grading/model/CUlGradingAnimation.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "tests/engine/cpu/engine/EngineRig.h"
#include "tests/engine/look/grading/GradingFixtures.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_formulas/ThroughOpenColorIO.h"

#include <fmt/format.h>
#include <malloc.h>

namespace Testing {
namespace {

using namespace Kestrine;

// Builds a key with a single TestGain layer that scales red by `red`. A fade between two such keys
// has a known answer: halfway from 0.5 to 2 the gain is 1.25.
CUlGradingParamStorage::Ref GainKey(float red, double time)
{
    auto key = CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage);
    auto layer = std::make_unique<CUlShaderParamStorage>("TestGain");
    layer->SetNumber("gain.x", red);
    key->AppendShader(std::move(layer));
    key->SetTime(time);
    // Each fade in these tests starts from a key that has this flag set.
    key->SetTween(true);
    return key;
}

TEST(RenderGrading, AKeyOrTheFadeBetweenTwoReachTheOutputWithTheirReadouts)
{
    // The source and the output are separate frames with the same pattern, so the source can be
    // compared with a fresh pattern once all the times have been rendered.
    const auto frame = PatternFrame(9, 6);
    auto look = CGrading::Create(2, GainKey(0.5f, 0));
    look->mGrading->PutKey(GainKey(2, 10));
    CUlCPUCompositingEngine engine;
    const struct
    {
        // The times lie before the first key, on it, a quarter of the way to the second key, and
        // past the last. Outside the keys the nearest key holds. At 2.5 of 10 the gain is 0.5 +
        // 1.5 * 0.25 = 0.875.
        double time;
        float red; ///< the gain that red gets
    } cases[] = {{-1, 0.5f}, {0, 0.5f}, {2.5, 0.5f + (2 - 0.5f) * 0.25f}, {12, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // None of the four gains is 1, so an output left as it was fails wherever the pattern has
        // some red.
        auto output = PatternFrame(9, 6);
        std::vector<SGradingReadout> readouts = {{.x = 0.5, .y = 0.5, .name = "centre"}};
        // The look has to be evaluated at the time first, because the request below takes its
        // readout key from GetCurrentKey().
        look->mGrading->EvaluateAt(c.time);
        ASSERT_TRUE(RenderGrading(engine, {.look = *look,
                                           .time = c.time,
                                           .frame = *frame,
                                           .output = *output,
                                           .readouts = &readouts,
                                           .readoutKey = look->mGrading->GetCurrentKey(),
                                           .readoutLayer = 1}));
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t x = 0; x < 9; ++x) {
                const Rgba p = Pattern(x, y);
                ExpectNear(PixelOf(*output, x, y), {p[0] * c.red, p[1], p[2], p[3]}, 2e-6f);
            }
        // At 2.5 the picture is a mix of two keys, and the readout asked of the current key must
        // still be answered.
        EXPECT_TRUE(readouts[0].answered);
    }
    // Four renders have read this frame by now, and none may have written to it.
    EXPECT_EQ(PixelsOf(*frame), PixelsOf(*PatternFrame(9, 6)));

    // A key with a moving mask renders as a copy of itself; its readout comes from that copy.
    auto masked = GainKey(0.5f, 0);
    // The mask goes on layer 0, the single layer that GainKey appends.
    masked->EditShader(0)->SetShadingMask(GradingFixtures::MakeMovingMask().Get());
    const auto moving = CGrading::Create(2, masked);
    auto output = PatternFrame(9, 6);
    std::vector<SGradingReadout> readouts = {{.x = 0.5, .y = 0.5, .name = "centre"}};
    moving->mGrading->EvaluateAt(1);
    ASSERT_TRUE(RenderGrading(engine, {.look = *moving,
                                       .time = 1,
                                       .frame = *frame,
                                       .output = *output,
                                       .readouts = &readouts,
                                       .readoutKey = moving->mGrading->GetCurrentKey(),
                                       .readoutLayer = 1}));
    // The value is compared next, so an unanswered readout has to end the test here.
    ASSERT_TRUE(readouts[0].answered);
    // The position 0.5, 0.5 falls at 4.5 of 9 columns and 3 of 6 rows, and the pixel expected is
    // column 5, row 3. The tolerance of 0 asks for the very value that reached the output.
    ExpectNear(readouts[0].value, PixelOf(*output, 5, 3), 0);
}

/// 16-bit samples, so that ffmpeg and the engine start from the same values.
struct SDeepPicture
{
    // The raw file, the float frame and the length check on ffmpeg's output all depend on this
    // size.
    static constexpr uint32_t kWidth = 41, kHeight = 23;

    // A fixed mix of position and channel that scatters the values over the 16-bit range. Green
    // runs the opposite way to red and blue. Red at (1, 1) is 1597 + 2903 + 53 = 4553; green at
    // (1, 0) is 65535 - 2574 = 62961.
    static uint16_t Sample(uint32_t x, uint32_t y, uint32_t c)
    {
        // The remainder keeps the value within 0..65535, so the subtraction for green cannot wrap
        // and the cast to 16 bits loses nothing.
        const uint32_t mixed = (x * 1597 + y * 2903 + c * 977 + x * y * 53) % 65536;
        return uint16_t(c == 1 ? 65535 - mixed : mixed);
    }

    // The same samples scaled to 0..1, with an alpha that the raw file does not carry. Alpha
    // climbs from 0.2 in the first column to about 0.785 in the last, so a render that drops it or
    // sets it to 1 is noticed.
    static Rgba At(uint32_t x, uint32_t y)
    {
        return {Sample(x, y, 0) / 65535.0f, Sample(x, y, 1) / 65535.0f, Sample(x, y, 2) / 65535.0f,
                0.2f + 0.6f * float(x) / kWidth};
    }

    // Three samples a pixel, row after row, with no header or padding: the layout that the rgb48le
    // and size arguments announce to ffmpeg.
    static std::string Raw()
    {
        std::string bytes;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                for (uint32_t c = 0; c < 3; ++c) {
                    const uint16_t v = Sample(x, y, c);
                    // The low byte goes first whatever the byte order of the host: 4553 is 0x11C9
                    // and is written as C9, 11.
                    bytes += char(v & 0xFF);
                    bytes += char(v >> 8);
                }
        return bytes;
    }
};

/// A cube of `size` points from r, g and b in 0..1, as cube text, red fastest.
std::string CubeText(uint32_t size,
                     const std::function<std::array<double, 3>(double, double, double)>& f)
{
    // The header is followed by size * size * size rows, so 8 for a size of 2. The size must be at
    // least 2, since the coordinates are divided by size - 1.
    std::string text = fmt::format("LUT_3D_SIZE {}\n", size);
    // Blue is the outermost loop and red the innermost, so the second row of a cube is the point
    // with red one step up and green and blue at 0.
    for (uint32_t b = 0; b < size; ++b)
        for (uint32_t g = 0; g < size; ++g)
            for (uint32_t r = 0; r < size; ++r) {
                // Subtracting 1.0 makes this a floating-point division. With integers each point
                // but the last would fall to 0; here point 16 of 33 lies at 0.5.
                const auto v = f(r / (size - 1.0), g / (size - 1.0), b / (size - 1.0));
                text += fmt::format("{:.9f} {:.9f} {:.9f}\n", v[0], v[1], v[2]);
            }
    return text;
}

// Both sides get the same samples and the same cube text. ffmpeg reads them from files and answers
// in 16-bit samples, while the engine takes them from memory and renders to floats, which are then
// compared pixel by pixel.
TEST(RenderGrading, LutLooksOnFloatFramesRenderAsFfmpegsTrilinearLut3d)
{
    const struct
    {
        const char* what;
        std::string cube;
    } cases[] = {
        {"a 33-point cube", CubeText(33,
                                     [](double r, double g, double b) {
                                         // The results stay within 0..1, which ffmpeg's 16-bit
                                         // output can hold. Green, for instance, runs from 0 at g
                                         // = 0, b = 1 to 1 at g = 1, b = 0.
                                         return std::array{
                                             std::min(1.0, 0.7 * r * r + 0.2 * g + 0.05),
                                             std::min(1.0, 0.9 * g - 0.1 * b + 0.1),
                                             std::min(1.0, 0.8 * std::sqrt(b) + 0.1 * r)};
                                     })},
        // A camera's cube: 17 points, each channel a mix of all three.
        {"a camera look", CubeText(17,
                                   [](double r, double g, double b) {
                                       // The weights differ in each row and column, so a mix-up of
                                       // axes or channels changes the picture. White comes out as
                                       // 1.0, 0.87, 0.58.
                                       return std::array{0.763 * r + 0.153 * g + 0.084 * b,
                                                         0.046 * r + 0.687 * g + 0.137 * b,
                                                         0.107 * r + 0.015 * g + 0.458 * b};
                                   })},
    };
    ScratchFolder folder;
    WriteFile(folder / "in.raw", SDeepPicture::Raw());
    const auto frame = MakeFrame(SDeepPicture::kWidth, SDeepPicture::kHeight, SDeepPicture::At);
    CUlCPUCompositingEngine engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round overwrites the same file, so it must be written before ffmpeg starts.
        WriteFile(folder / "look.cube", c.cube);
        // The interpolation is named because lut3d otherwise uses tetrahedral, which gives other
        // values between the cube's points. Both ends stay at 16 bits a channel, so there is no
        // loss to 8 bits on the way.
        const std::string theirs = ToolOutput(
            {"ffmpeg", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgb48le", "-s",
             fmt::format("{}x{}", SDeepPicture::kWidth, SDeepPicture::kHeight), "-i",
             folder / "in.raw", "-vf",
             fmt::format("lut3d=file={}:interp=trilinear", (folder / "look.cube").string()), "-f",
             "rawvideo", "-pix_fmt", "rgb48le", "-"});
        // 41 * 23 pixels of 6 bytes make 5658 bytes. The loop below indexes the string without
        // further checks, so a shorter answer has to stop the test.
        ASSERT_EQ(theirs.size(), size_t(SDeepPicture::kWidth) * SDeepPicture::kHeight * 6);
        auto look = CGrading::CreateFromLut(c.cube.data(), c.cube.size(), "look.cube");
        ASSERT_NE(look, nullptr);
        auto output = PatternFrame(SDeepPicture::kWidth, SDeepPicture::kHeight);
        ASSERT_TRUE(RenderGrading(engine, {.look = *look, .frame = *frame, .output = *output}));
        for (uint32_t y = 0; y < SDeepPicture::kHeight; ++y)
            for (uint32_t x = 0; x < SDeepPicture::kWidth; ++x) {
                // Byte offset of the pixel, with three samples of two bytes each: pixel (1, 1)
                // starts at (41 + 1) * 6 = 252.
                const size_t at = (size_t(y) * SDeepPicture::kWidth + x) * 6;
                Rgba expected{};
                // Low byte first, as in the raw input. The casts to uint8_t matter because char
                // may be signed, and a byte such as 0xC9 would otherwise turn negative and spoil
                // the sum.
                for (size_t ch = 0; ch < 3; ++ch)
                    expected[ch] = float(uint8_t(theirs[at + 2 * ch]) |
                                         uint8_t(theirs[at + 2 * ch + 1]) << 8) /
                                   65535.0f;
                // ffmpeg's rgb48le output has no alpha, so the expected one comes from the source:
                // a cube must leave it unchanged.
                expected[3] = SDeepPicture::At(x, y)[3];
                SCOPED_TRACE(fmt::format("pixel {}, {}", x, y));
                // The tolerance is about 65 steps of a 16-bit sample, well above the rounding in
                // ffmpeg's output.
                ExpectNear(PixelOf(*output, x, y), expected, 1e-3f);
            }
    }
}

TEST(RenderGrading, ACdlFileAgreesWithOpenColorIOAndKeepsAlpha)
{
    // These numbers are repeated in the arrays and the setSat call below, and the two sets have to
    // be changed together.
    const char* const kCdl = "<ColorCorrection id=\"shot\"><SOPNode><Slope>1.2 0.9 1.05</Slope>"
                             "<Offset>0.02 0.01 0.03</Offset><Power>0.9 1.1 1.2</Power></SOPNode>"
                             "<SatNode><Saturation>0.8</Saturation></SatNode></ColorCorrection>";
    auto look = CGrading::CreateFromCdl(kCdl);
    ASSERT_NE(look, nullptr);
    const auto frame = MakeFrame(SDeepPicture::kWidth, SDeepPicture::kHeight, SDeepPicture::At);
    auto output = PatternFrame(SDeepPicture::kWidth, SDeepPicture::kHeight);
    CUlCPUCompositingEngine engine;
    ASSERT_TRUE(RenderGrading(engine, {.look = *look, .frame = *frame, .output = *output}));

    // The reference takes slope, offset and power for each channel and then saturation across the
    // channels. Red at 0.5 becomes (0.5 * 1.2 + 0.02) ^ 0.9, about 0.65, before saturation mixes
    // in the others.
    const auto cdl = OCIO::CDLTransform::Create();
    const double slope[3] = {1.2, 0.9, 1.05}, offset[3] = {0.02, 0.01, 0.03},
                 power[3] = {0.9, 1.1, 1.2};
    cdl->setSlope(slope);
    cdl->setOffset(offset);
    cdl->setPower(power);
    cdl->setSat(0.8);
    // Without the clamps of the decision list's own style, as the engine grades wide values.
    cdl->setStyle(OCIO::CDL_NO_CLAMP);
    // The raw config supplies no colour spaces of its own to the result; the processor holds just
    // the transform passed in.
    const auto processor = OCIO::Config::CreateRaw()->getProcessor(cdl)->getDefaultCPUProcessor();
    for (uint32_t y = 0; y < SDeepPicture::kHeight; ++y)
        for (uint32_t x = 0; x < SDeepPicture::kWidth; ++x) {
            Rgba expected = SDeepPicture::At(x, y);
            // applyRGB overwrites the first three floats in place. The fourth keeps the source's
            // alpha, which is how the comparison also checks that the engine preserves it.
            processor->applyRGB(expected.data());
            SCOPED_TRACE(fmt::format("pixel {}, {}", x, y));
            ExpectNear(PixelOf(*output, x, y), expected, 1e-4f);
        }
}

TEST(RenderGrading, MemoryStaysFlatOverAThousandFramesOfAMovingMaskAndAFade)
{
    // Every frame needs private copies of the keys, under new names, and a new mask plane.
    auto first = CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage);
    // The first key holds a masked vignette and the second a gain, so the fade runs between keys
    // with different layers.
    auto vignette = std::make_unique<CUlShaderParamStorage>("Vignette");
    vignette->SetNumber("Vignette", -2);
    vignette->SetVectorMask(1);
    vignette->SetShadingMask(GradingFixtures::MakeMovingMask().Get());
    first->AppendShader(std::move(vignette));
    first->SetTween(true);
    auto look = CGrading::Create(2, first);
    look->mGrading->PutKey(GainKey(2, 4));
    const auto frame = PatternFrame(16, 16);
    auto output = PatternFrame(16, 16);
    CUlCPUCompositingEngine engine;
    // glibc's count of bytes in allocated heap blocks, rather than the size of the whole heap.
    const auto heapInUse = [] { return mallinfo2().uordblks; };
    size_t settled = 0;
    for (int i = 0; i < 1000; ++i) {
        // The times run from 0 to about 3.995, each one new, and stay below the second key at 4.
        // From the second frame on, each render therefore lies inside the fade.
        const double time = 3.999 * i / 1000;
        look->mGrading->EvaluateAt(time);
        ASSERT_TRUE(RenderGrading(
            engine, {.look = *look, .time = time, .frame = *frame, .output = *output}));
        // The baseline is taken after 100 frames, so that what is allocated once and kept does not
        // count as growth.
        if (i == 99)
            settled = heapInUse();
    }
    // The allowance is about 291 bytes for each of the 900 later frames. A leaked 16 by 16 plane
    // of single floats would take 1024 bytes a frame and exceed it.
    EXPECT_LT(heapInUse(), settled + 256 * 1024) << "bytes in use after 100 frames: " << settled;
}

/// Float RGBA over the caller's bytes, in that channel and row order.
std::unique_ptr<CUlComplexFrameBuffer> Lent(std::vector<float>& bytes, uint32_t width,
                                            uint32_t height, ChannelOrder order, bool topToBottom)
{
    // The rows are packed without padding: 13 pixels take 13 * 16 = 208 bytes.
    const auto stride = uint32_t(width * 4 * sizeof(float));
    // The buffer points into the caller's vector, so the vector must outlive the frame and must
    // not be resized while the frame is in use.
    const auto shared = MakeSharedRef<CUlSharedBuffer>(reinterpret_cast<uint8_t*>(bytes.data()),
                                                       bytes.size() * sizeof(float), 0);
    return std::make_unique<CUlComplexFrameBuffer>(
        shared.Get(), width, height,
        SFrameBufferFormat(PixelType::RGBA, SamplePrecision::Float32, order, false, topToBottom, 0,
                           stride));
}

/// The pattern, red first and top down, over `bytes`, which it sizes.
std::unique_ptr<CUlComplexFrameBuffer> LentPattern(std::vector<float>& bytes, uint32_t width,
                                                   uint32_t height)
{
    // The vector gets its size before the frame is made, because a later reallocation would leave
    // the frame pointing at freed memory.
    bytes.assign(size_t(width) * height * 4, 0.0f);
    auto frame = Lent(bytes, width, height, ChannelOrder::RGB, true);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            Rgba p = Pattern(x, y);
            frame->WritePixel(x, y, p.data());
        }
    return frame;
}

TEST(RenderGrading, AnOutputToBeWrittenGetsThePictureInItsOwnOrderOrElsewhereWhenItCannot)
{
    constexpr uint32_t kWidth = 13, kHeight = 7;
    // Trilinear interpolation gives an affine map exactly.
    const auto affine = [](double r, double g, double b) {
        // Red is made from blue and blue from red, so a slip between the red-first and blue-first
        // orders shows in the result. The input 1, 0, 0 gives 0.2, 0, 0.7.
        return std::array{0.2 + 0.5 * b, 0.9 * g, 0.1 + 0.6 * r};
    };
    // Two points an axis are enough, since the map is affine.
    const std::string cube = CubeText(2, affine);
    // Each pair is a gain on red and whether that layer stands in a group of its own at half
    // opacity.
    const auto gains = [](std::initializer_list<std::pair<float, bool>> layers) {
        auto key = CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage);
        for (const auto& [red, grouped] : layers) {
            if (grouped)
                key->AppendShader(std::make_unique<CUlShaderParamStorage>("__GroupBegin"));
            auto layer = std::make_unique<CUlShaderParamStorage>("TestGain");
            layer->SetNumber("gain.x", red);
            key->AppendShader(std::move(layer));
            if (grouped) {
                auto end = std::make_unique<CUlShaderParamStorage>("__GroupEnd");
                // The group's opacity is set on its closing entry, not on the opening one.
                end->SetOpacity(0.5f);
                key->AppendShader(std::move(end));
            }
        }
        return CGrading::Create(2, key);
    };
    const struct
    {
        const char* what;
        std::unique_ptr<CGrading> look;
        std::function<Rgba(const Rgba&)> expected;
        bool written; ///< into the output's own pixels, which a group's blend cannot be
    } looks[] = {
        {"a cube", CGrading::CreateFromLut(cube.data(), cube.size(), "look.cube"),
         [&](const Rgba& p) {
             const auto v = affine(p[0], p[1], p[2]);
             return Rgba{float(v[0]), float(v[1]), float(v[2]), p[3]};
         },
         true},
        {"two layers", gains({{0.5f, false}, {3, false}}),
         [](const Rgba& p) {
             // The gains multiply: 0.5 * 3 = 1.5.
             return Rgba{p[0] * 1.5f, p[1], p[2], p[3]};
         },
         true},
        {"a group", gains({{3, true}}),
         [](const Rgba& p) {
             // Half of the picture before the group and half of the picture after its gain of 3:
             // (1 + 3) / 2 = 2.
             return Rgba{p[0] * 2, p[1], p[2], p[3]};
         },
         false},
    };
    const struct
    {
        const char* what;
        ChannelOrder order;
        bool topToBottom;
        // The output then lies over the memory that is being read as the source, so rendering
        // straight into it would overwrite pixels that are still needed.
        bool overSource;
    } outputs[] = {{"blue first", ChannelOrder::BGR, true, false},
                   {"blue first, bottom up", ChannelOrder::BGR, false, false},
                   {"red first", ChannelOrder::RGB, true, false},
                   {"blue first over the source's pixels", ChannelOrder::BGR, true, true}};
    CUlCPUCompositingEngine engine;
    for (const auto& look : looks) {
        ASSERT_NE(look.look, nullptr);
        for (const auto& out : outputs) {
            SCOPED_TRACE(fmt::format("{} into {}", look.what, out.what));
            std::vector<float> sourceBytes;
            const auto source = LentPattern(sourceBytes, kWidth, kHeight);
            // The fill of -1 gives away any pixel of the output that the render leaves out.
            std::vector<float> outputBytes(sourceBytes.size(), -1);
            auto& bytes = out.overSource ? sourceBytes : outputBytes;
            const auto output = Lent(bytes, kWidth, kHeight, out.order, out.topToBottom);
            ASSERT_TRUE(RenderGrading(engine, {.look = *look.look,
                                               .frame = *source,
                                               .output = *output,
                                               .writeIntoOutput = true}));
            // A second view of the lent bytes. It shows what the caller's memory holds even if the
            // render has given `output` other pixels.
            const auto theirs = Lent(bytes, kWidth, kHeight, out.order, out.topToBottom);
            const bool inPlace = look.written && !out.overSource;
            // Equal addresses mean that the output still uses the lent memory; different ones mean
            // that the picture was made elsewhere and handed over.
            EXPECT_EQ(output->GetConstData() == theirs->GetConstData(), inPlace);
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x) {
                    SCOPED_TRACE(fmt::format("pixel {}, {}", x, y));
                    const Rgba expected = look.expected(Pattern(x, y));
                    ExpectNear(PixelOf(*output, x, y), expected, 1e-5f);
                    // The picture must be in `output` in each case, but in the lent bytes just
                    // when it was rendered in place.
                    if (inPlace)
                        ExpectNear(PixelOf(*theirs, x, y), expected, 1e-5f);
                }
        }
    }
}

/// Gain layers on red, each alone or in a group that ends at `opacity`.
CUlGradingParamStorage::Ref GroupedGains(std::initializer_list<float> reds, float opacity)
{
    // One group encloses all the gains: for {0.5, 3} the key holds four entries, the opening one,
    // the two gains and the closing one.
    auto key = CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage);
    key->AppendShader(std::make_unique<CUlShaderParamStorage>("__GroupBegin"));
    for (const float red : reds) {
        auto layer = std::make_unique<CUlShaderParamStorage>("TestGain");
        layer->SetNumber("gain.x", red);
        key->AppendShader(std::move(layer));
    }
    auto end = std::make_unique<CUlShaderParamStorage>("__GroupEnd");
    end->SetOpacity(opacity);
    key->AppendShader(std::move(end));
    return key;
}

TEST(RenderGrading, WhetherTheOutputIsWrittenIsKnownBeforeTheRenderAndTheRenderAgrees)
{
    constexpr uint32_t kWidth = 11, kHeight = 5;
    const std::string cube = CubeText(3, [](double r, double g, double b) {
        return std::array{0.1 + 0.7 * g, r * r, 0.9 - 0.5 * b};
    });
    // This look serves two cases: at 2.5 it fades between its keys, and at 12 it rests on the last
    // one.
    auto fading = CGrading::Create(2, GainKey(0.5f, 0));
    fading->mGrading->PutKey(GainKey(2, 10));
    auto masked = GainKey(0.5f, 0);
    masked->EditShader(0)->SetShadingMask(GradingFixtures::MakeMovingMask().Get());
    const struct
    {
        const char* what;
        std::unique_ptr<CGrading> look;
        double time;
        bool readout;
        // The answer expected from WritesIntoOutput. A fade, a readout or a partly opaque group
        // rules writing out; a group at full opacity and a moving mask do not. A look whose one
        // group has opacity 0 is not written either.
        bool written;
    } looks[] = {
        {"a cube", CGrading::CreateFromLut(cube.data(), cube.size(), "look.cube"), 0, false, true},
        {"an opaque group", CGrading::Create(2, GroupedGains({0.5f, 3}, 1)), 0, false, true},
        {"a group at half", CGrading::Create(2, GroupedGains({0.5f, 3}, 0.5f)), 0, false, false},
        {"a group nearly hidden", CGrading::Create(2, GroupedGains({3}, 0.01f)), 0, false, false},
        {"a layer read out", CGrading::Create(2, GainKey(3, 0)), 0, true, false},
        {"a fade between keys", std::move(fading), 2.5, false, false},
        {"the last key of that fade", nullptr, 12, false, true},
        {"a moving mask", CGrading::Create(2, masked), 1, false, true},
        {"only a hidden group", CGrading::Create(2, GroupedGains({3}, 0)), 0, false, false},
    };
    CUlCPUCompositingEngine engine;
    const CGrading* previous = nullptr;
    for (const auto& look : looks) {
        SCOPED_TRACE(look.what);
        // An entry without a look reuses the one before it, so the last-key case has to stay
        // directly after the fade.
        const CGrading& grading = look.look ? *look.look : *previous;
        previous = &grading;
        std::vector<float> sourceBytes;
        const auto source = LentPattern(sourceBytes, kWidth, kHeight);
        std::vector<float> outputBytes(sourceBytes.size(), -1);
        const auto output = Lent(outputBytes, kWidth, kHeight, ChannelOrder::BGR, false);
        // The address is noted before the render, which may give the output other pixels.
        const uint8_t* const lentPixels = output->GetConstData();
        std::vector<SGradingReadout> readouts = {{.x = 0.5, .y = 0.5, .name = "centre"}};
        grading.mGrading->EvaluateAt(look.time);
        // One request serves both the question and the render, so the two cannot differ in their
        // settings. It refers to the frames and the look, which must stay alive until both are
        // done.
        const SGradingRender render{.look = grading,
                                    .time = look.time,
                                    .frame = *source,
                                    .output = *output,
                                    .readouts = look.readout ? &readouts : nullptr,
                                    .readoutKey =
                                        look.readout ? grading.mGrading->GetCurrentKey() : nullptr,
                                    .readoutLayer = 1,
                                    .writeIntoOutput = true};
        const bool asked = WritesIntoOutput(engine, render);
        EXPECT_EQ(asked, look.written);
        // Asked again of the engine whose operators the first answer built.
        EXPECT_EQ(WritesIntoOutput(engine, render), asked);
        ASSERT_TRUE(RenderGrading(engine, render));
        EXPECT_EQ(output->GetConstData() == lentPixels, asked);

        // The picture is the one rendered into a frame of the engine's.
        auto own = PatternFrame(kWidth, kHeight);
        // The look is evaluated at the same time again, so that the second render starts from the
        // same state.
        grading.mGrading->EvaluateAt(look.time);
        ASSERT_TRUE(RenderGrading(
            engine, {.look = grading, .time = look.time, .frame = *source, .output = *own}));
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                SCOPED_TRACE(fmt::format("pixel {}, {}", x, y));
                // Zero tolerance: neither the place written to, the row and channel order nor a
                // readout may alter a value.
                ExpectNear(PixelOf(*output, x, y), PixelOf(*own, x, y), 0);
            }
    }

    // A layer that cannot be built is the render's failure to report, not the question's.
    auto unknown = CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage);
    unknown->AppendShader(std::make_unique<CUlShaderParamStorage>("NoSuchShaderAnywhere"));
    const auto broken = CGrading::Create(2, unknown);
    const auto frame = PatternFrame(kWidth, kHeight);
    std::vector<float> outputBytes(size_t(kWidth) * kHeight * 4);
    const auto output = Lent(outputBytes, kWidth, kHeight, ChannelOrder::BGR, true);
    const SGradingRender render{
        .look = *broken, .frame = *frame, .output = *output, .writeIntoOutput = true};
    // The question just answers no, and the render that follows fails and sets the error code.
    EXPECT_FALSE(WritesIntoOutput(engine, render));
    EXPECT_FALSE(RenderGrading(engine, render));
    EXPECT_EQ(engine.GetLastError(), IUlCompositingEngine::kTemplateMissing);
}

} // namespace
} // namespace Testing
