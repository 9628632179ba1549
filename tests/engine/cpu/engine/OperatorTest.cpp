// The built-in operators: two frames composited row by row, and a LUT applied to a frame.
#include "engine/look/lut/CUl3DLUT.h"
#include "tests/engine/cpu/engine/EngineRig.h"
#include "tests/support/Scratch.h"
#include "tests/support_formulas/ThroughOpenColorIO.h"

namespace Testing {
namespace {

using Formulas::Picture;

Rgba Over(const Rgba& background, const Rgba& foreground, float t)
{
    const float a = t * foreground[3];
    return {background[0] + (foreground[0] - background[0]) * a,
            background[1] + (foreground[1] - background[1]) * a,
            background[2] + (foreground[2] - background[2]) * a,
            background[3] + (1 - background[3]) * a};
}

// The amount scales how much of the background is held back, while the foreground is added in
// full, its colour being already multiplied by alpha. With a foreground alpha of 0.25 and t = 0.5,
// k is 0.875.
Rgba OverPremultiplied(const Rgba& background, const Rgba& foreground, float t)
{
    const float k = 1 - t * foreground[3];
    // At amount 0, or under a fully transparent foreground, k is 1 and the background must come
    // back untouched; the sum below would still add the whole foreground.
    if (!(k < 1))
        return background;
    Rgba result;
    for (size_t c = 0; c < 4; ++c)
        result[c] = k * background[c] + foreground[c];
    return result;
}

// A straight mix of all four channels. The foreground's alpha is mixed like a colour and does not
// act as a weight, unlike in the two formulas above.
Rgba Fade(const Rgba& background, const Rgba& foreground, float t)
{
    Rgba result;
    for (size_t c = 0; c < 4; ++c)
        result[c] = background[c] + (foreground[c] - background[c]) * t;
    return result;
}

// Alpha climbs with x + y, from 0.25 to 0.85 on a 3 x 2 frame. On the 11 x 9 frame it passes 1,
// which is harmless there because that frame is used with the fade alone.
Rgba Foreground(uint32_t x, uint32_t y)
{
    return {0.8f - 0.1f * float(x), 0.2f + 0.05f * float(y), 0.6f, 0.25f + 0.2f * float(x + y)};
}

class Operators : public EngineRig
{};

TEST_F(Operators, ASmallerForegroundIsCentredAndComposited)
{
    const auto background = AddFrame("back", 9, 6);
    // 3 x 2 on 9 x 6: left 9 / 2 - 3 / 2 = 3, top 6 / 2 - 2 / 2 = 2.
    auto foreground = MakeFrame(3, 2, Foreground);
    // The provider gets a bare pointer while the local keeps ownership, so the frame has to
    // outlive each Render below.
    provider.AddFrameBuffer("fore", foreground.get());
    const struct
    {
        const char* op;
        Rgba (*formula)(const Rgba&, const Rgba&, float);
    } operators[] = {{"*over", Over}, {"*overp", OverPremultiplied}, {"*fade", Fade}};
    for (const auto& op : operators)
        for (const float amount : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(fmt::format("{} {}", op.op, amount));
            ASSERT_TRUE(Render(fmt::format("back|fore|{} {}", op.op, amount), 9, 6));
            for (uint32_t y = 0; y < 6; ++y)
                for (uint32_t x = 0; x < 9; ++x) {
                    // The bounds are half open: columns 3 to 5 and rows 2 to 3 are covered.
                    // Outside them the background must stay as it was at all three amounts, even
                    // for a fade at 1.
                    const bool inside = x >= 3 && x < 6 && y >= 2 && y < 4;
                    const Rgba back = Pattern(x, y);
                    ExpectNear(PixelOf(*output, x, y),
                               inside ? op.formula(back, Foreground(x - 3, y - 2), amount) : back);
                }
        }
}

TEST_F(Operators, TheRenderAreaShowsTheCentreOfALargeForegroundAndTheCornerOfABackground)
{
    const auto background = AddFrame("back", 9, 8);
    const auto small = AddFrame("small", 3, 3);
    auto foreground = MakeFrame(11, 9, Foreground);
    provider.AddFrameBuffer("fore", foreground.get());
    // The foreground shows from (11 - 7) / 2 = 2, (9 - 5) / 2 = 2 on; the background from 0, 0.
    ASSERT_TRUE(Render("back|fore|*fade 1", 7, 5));
    // The last pixel, (6, 4), reads (8, 6) of the foreground, so two columns and two rows are cut
    // off on each side.
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 7; ++x)
            ExpectNear(PixelOf(*output, x, y), Foreground(x + 2, y + 2));
    EXPECT_FALSE(Render("back|*fade 0", 7, 5)) << "a fade needs two operands";
    ASSERT_TRUE(Render("back|fore|*fade 0", 7, 5));
    // The foreground still covers the whole area but has no weight, which leaves the background
    // from its own top left corner.
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 7; ++x)
            ExpectNear(PixelOf(*output, x, y), Pattern(x, y));
    // Pixels that neither frame covers are transparent black.
    ASSERT_TRUE(Render("small|small|*over! 1", 7, 5));
    // Both 3 x 3 frames start at left 7 / 2 - 3 / 2 = 2 and top 5 / 2 - 3 / 2 = 1. Pixel (0, 0) is
    // therefore bare, and (3, 2) is pixel (1, 1) of each.
    ExpectNear(PixelOf(*output, 0, 0), Rgba{});
    ExpectNear(PixelOf(*output, 3, 2), Over(Pattern(1, 1), Pattern(1, 1), 1));
}

/// A cube in .cube text, red fastest.
std::string CubeText(const Picture& cube)
{
    std::string text = fmt::format("LUT_3D_SIZE {}\n", cube.width);
    // Red must be the innermost loop, since the file stores no coordinates and a line's place
    // alone says which entry it is.
    for (int b = 0; b < cube.width; ++b)
        for (int g = 0; g < cube.width; ++g)
            for (int r = 0; r < cube.width; ++r) {
                const Formulas::Vec v = cube.At(r, g, b);
                text += fmt::format("{:.9g} {:.9g} {:.9g}\n", v.x, v.y, v.z);
            }
    return text;
}

TEST_F(Operators, TheLutOperatorSamplesACubeAsOpenColorIODoesAndKeepsAlpha)
{
    ScratchFolder folder;
    const Picture cube = Formulas::TestCube(33);
    WriteFile(folder / "look.cube", CubeText(cube));
    Kestrine::CUl3DLUT lut;
    ASSERT_TRUE(lut.LoadFromFile((folder / "look.cube").c_str()));
    provider.SetLut("look", &lut);
    const Picture source = Formulas::PictureWithin(0, 1);
    auto frame =
        MakeFrame(uint32_t(source.width), uint32_t(source.height), [&](uint32_t x, uint32_t y) {
            const Formulas::Vec v = source.At(int(x), int(y));
            return Rgba{float(v.x), float(v.y), float(v.z), float(v.w)};
        });
    provider.AddFrameBuffer("frame", frame.get());
    ASSERT_TRUE(Render("frame|look|*lut", uint32_t(source.width), uint32_t(source.height)));
    // The LUT is an operand of the pass and needs no pass of its own.
    EXPECT_EQ(engine.GetPassCount(), 1u);
    const Picture expected =
        Formulas::ThroughOpenColorIO(source, Formulas::ToTrilinearTransform(cube));
    // The largest error is gathered over the picture and judged once, so a failure reports a
    // single figure instead of thousands of pixels.
    double worst = 0;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            const Rgba got = PixelOf(*output, uint32_t(x), uint32_t(y));
            const Formulas::Vec want = expected.At(x, y);
            worst = std::max({worst, std::fabs(got[0] - want.x), std::fabs(got[1] - want.y),
                              std::fabs(got[2] - want.z)});
            // Alpha is compared exactly: it must bypass the cube, and both sides are the same
            // value narrowed to float.
            EXPECT_EQ(got[3], float(source.At(x, y).w));
        }
    // The limit is about a quarter of one 8-bit step, 1 / 255.
    EXPECT_LT(worst, 1e-3);
}

} // namespace
} // namespace Testing
