/*
 * Checks where boxes and backgrounds land at both display scales, and when an earlier layout is
 * used again. The fixture draws into a 9 by 5 target with a 3 by 2 image whose pixels are letters,
 * so a picture can be compared as text. A test parses markup first and may then render the same
 * document repeatedly, reading back either the bounds or the whole picture. Only the spacing test
 * opens a resource pack, so elsewhere boxes and backgrounds give the results, not glyphs.
 */
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"
#include "engine/script/text/markup/TextElements.h"
#include "tests/engine/script/text/TestPack.h"

#include <gtest/gtest.h>

namespace {

using Box = CUlTextRenderer::CTextBox;
using Mode = CUlTextRenderer::EBackgroundMode;
using Edges = std::array<int32_t, 4>;

Edges EdgesOf(const CUlRect& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// Expects the paragraph at index 0 and the nested box at index 1; a missing child or one of
// another type throws.
const Box& Inner(const Box& box)
{
    return dynamic_cast<const Box&>(*box.GetChildren().at(1));
}

class Layout : public testing::Test
{
protected:
    Layout()
    {
        mTarget.Allocate(9, 5, 4, false);
        mImage.Allocate(3, 2, 4, true);
        for (int i = 0; i < 6; ++i)
            mImage.SetPixel({i % 3, i / 3}, 0xFF000000 + 'a' + i);
    }

    Edges Render(const CUlRect& rect, bool centre = false)
    {
        const CUlRect clip = mTarget.GetExtent();
        CUlRect bounds = CUlRect::Invalid();
        mRenderer.Render(mTarget, rect, &clip, &bounds, false, centre);
        return EdgesOf(bounds);
    }

    /// The red channel as text, a blank after each row.
    std::string Picture() const
    {
        std::string text;
        for (uint32_t y = 0; y < mTarget.GetHeight(); ++y, text += ' ')
            for (uint32_t x = 0; x < mTarget.GetWidth(); ++x)
                text += static_cast<char>(mTarget.GetConstRows()[y][x * 4]);
        return text;
    }

    std::string Background(Mode mode, CUlPoint offset, const CUlRect* clip = nullptr)
    {
        mTarget.Clear(0xFF000000 + '.');
        mRenderer.SetBackground(&mImage, mode, offset);
        mRenderer.Render(mTarget, {1, 1, 8, 5}, clip, nullptr, false, false);
        return Picture();
    }

    CUlTextRenderer mRenderer;
    CUlSimpleFrameBuffer mTarget;
    CUlSimpleFrameBuffer mImage;
};

TEST_F(Layout, NestedBoxesAtBothScales)
{
    mRenderer.Parse("<border 1 2 3 4>a<textbox position=\"L10 T20 W50% B6\" border=5>b"
                    "<textbox position=\"R2 W8 H50%\">c");
    // The first box spans 111 to 211 and 222 to 302, and its border of 5 brings it to the expected
    // bounds. The inner box ends 2 before 206 and is 8 wide. With neither T nor B it is centred:
    // 227 + 17 = 244.
    const Box& outer = Inner(mRenderer.GetRootBox());
    // The root's content is 200 x 106 at (101, 202).
    EXPECT_EQ(Render({100, 200, 304, 312}), (Edges{116, 227, 206, 297}));
    EXPECT_EQ(EdgesOf(Inner(outer).GetBounds()), (Edges{196, 244, 204, 279}));

    // Lengths in the markup double too, so the edges are exactly twice the earlier ones. The
    // vertical offset is 34, twice the rounded 17, and not half of the 70 left over.
    mTarget.SetHighResolution(true);
    EXPECT_EQ(Render({200, 400, 608, 624}), (Edges{232, 454, 412, 594}));
    EXPECT_EQ(EdgesOf(Inner(outer).GetBounds()), (Edges{392, 488, 408, 558}));
}

TEST_F(Layout, AnEmptyBoxHangsFromTheEdgesThatItsPositionSets)
{
    // The rectangle is 100 by 50 at (10, 20). An extent that nothing sets counts as one pixel in
    // an empty box: L3 R5 gives 13 to 105, and B4 puts the top at 70 - 4 = 66.
    const std::pair<CUlString, Edges> cases[] = {{"R0 B0", {110, 70, 111, 71}},
                                                 {"L3 T4", {13, 24, 14, 25}},
                                                 {"L3 R5 B4", {13, 66, 105, 67}}};
    for (const auto& [position, expected] : cases) {
        mRenderer.Clear();
        mRenderer.Parse("<textbox position=\"" + position + "\">");
        EXPECT_EQ(Render({10, 20, 110, 70}), expected) << position;
    }

    mRenderer.Clear();
    mRenderer.Parse("<border 2147483647 -2147483648>a<textbox>");
    EXPECT_EQ(Render({10, 20, 110, 70}), EdgesOf(CUlRect::Invalid()));
}

TEST(TabStops, TheNextIsTheFirstStrictlyToTheRight)
{
    Box box(nullptr, {}, 0, 0);
    for (const int32_t x : {40, -3, 10, 40})
        box.AddTabStop(x);
    const std::pair<int32_t, std::optional<int32_t>> cases[] = {
        {-10, -3}, {-3, 10}, {9, 10}, {10, 40}, {40, std::nullopt}, {1000, std::nullopt}};
    for (const auto& [x, next] : cases)
        EXPECT_EQ(box.FindNextTabStop(x), next) << x;
}

TEST_F(Layout, HappensAgainOnlyWhenTheSizeOrTheContentChanges)
{
    Box& root = mRenderer.GetRootBox();
    mRenderer.Parse("a");
    Render({0, 0, 100, 50});
    Render({0, 0, 100, 60});
    // Text alone gets no new layout from a greater height. The box with H50% parsed next makes the
    // height matter.
    EXPECT_EQ(root.GetLastLayoutRect().bottom, 50);
    mRenderer.Parse("<textbox position=\"L0 T0 W40 H50%\">");
    EXPECT_EQ(Render({0, 0, 100, 50}), (Edges{0, 0, 40, 25}));

    // Only a new layout shows these insets.
    root.SetInsets(0, 10, 0, 0);
    // The size is still 100 by 50, so the old layout is only moved by (10, 5) and the top inset
    // has no effect yet.
    EXPECT_EQ(Render({10, 5, 110, 55}), (Edges{10, 5, 50, 30}));
    EXPECT_EQ(Inner(root).GetBounds().left, 10);
    CUlRect bounds;
    root.LayoutAt(bounds, {20, 0, 120, 50}, false, 1);
    EXPECT_EQ(EdgesOf(bounds), (Edges{20, 0, 60, 25}));
    // The height of 60 brings a new layout: 60 - 10 = 50, half of it is 25, and centring puts the
    // left edge at (100 - 40) / 2 = 30.
    EXPECT_EQ(Render({0, 0, 100, 60}, true), (Edges{30, 10, 70, 35}));
    root.LayoutAt(bounds, {0, 0, 100, 30}, false, 1);
    EXPECT_EQ(EdgesOf(bounds), (Edges{0, 10, 40, 20}));
}

TEST(ParagraphSpacing, IsSixTenthsOfALine)
{
    // DejaVu Sans is 2384/2048 em high: lines of 13 and 34 pixels, and of 25 and 67 when doubled.
    const TestPack pack(MakePack({{"FONT", "DejaVuSans", ReadFontFile("DejaVuSans")}}));
    CUlTextRenderer renderer;
    renderer.Parse("<border 3>a<h1>b</h1><settab>");
    // Six tenths of 13 is 7.8, rounded to 8, and of 34 is 20.4, rounded to 20. The line heights
    // themselves are not part of the sum.
    for (const auto& [scale, expected] : {std::pair{1, 3 + 8 + 20}, {2, 6 + 15 + 40}}) {
        int32_t y = -1;
        renderer.GetRootBox().Layout({0, 0, 200, 200}, y, nullptr, true, scale);
        EXPECT_EQ(y, expected);
    }
}

TEST_F(Layout, BackgroundsDrawInEachMode)
{
    const std::string untouched = "......... ......... ......... ......... ......... ";
    EXPECT_EQ(Background(Mode::Tiled, {}), untouched) << "without a document";
    mRenderer.Parse("text is not drawn");
    EXPECT_EQ(Background(Mode::AtOrigin, {-1, 1}),
              "......... ......... .bc...... .ef...... ......... ");
    EXPECT_EQ(Background(Mode::Centred, {1, 0}),
              "......... ......... ....abc.. ....def.. ......... ");
    // 3001 is 1 modulo 3 and -7 is 1 modulo 2, so the pattern starts with the image's last column
    // and last row.
    EXPECT_EQ(Background(Mode::Tiled, {3001, -7}),
              "......... .fdefdef. .cabcabc. .fdefdef. .cabcabc. ");
    // The clip cuts the tiles but does not move them: column 3 shows c, as it would without a
    // clip.
    const CUlRect clip{3, 0, 99, 3};
    EXPECT_EQ(Background(Mode::Tiled, {}, &clip),
              "......... ...cabca. ...fdefd. ......... ......... ");

    mTarget.SetHighResolution(true);
    EXPECT_EQ(Background(Mode::Tiled, {}), "......... .aabbcca. .aabbcca. .ddeeffd. .ddeeffd. ");
    mImage.Allocate(0, 0, 4, true);
    EXPECT_EQ(Background(Mode::Tiled, {}), untouched);
}

TEST_F(Layout, AnImageObjectIsPlacedAtTheDisplaysScale)
{
    const CUlTextObjectSimpleFrameBuffer object("image", &mImage, false);
    mTarget.SetHighResolution(true);
    mTarget.Clear(0xFF000000 + '.');
    // Position and clip are both doubled, so drawing starts at (2, 2) and stops before x = 6 and y
    // = 4.
    object.Draw(mTarget, {1, 1}, {0, 0, 3, 2});
    EXPECT_EQ(Picture(), "......... ......... ..aabb... ..aabb... ......... ");
}

TEST_F(Layout, FindsActiveElementsInNestedBoxes)
{
    mRenderer.Parse("<textbox>");
    auto element = std::make_unique<CUlActiveElement>();
    element->mRect = {1, 2, 3, 4};
    const CUlActiveElement* expected = element.get();
    const Box& root = mRenderer.GetRootBox();
    Inner(root).GetCurrentParagraph()->mActiveElements.Add(std::move(element));
    // The left and top edges belong to the element, the right and bottom ones do not.
    EXPECT_EQ(root.FindActiveElementAt({1, 2}), expected);
    EXPECT_EQ(root.FindActiveElementAt({3, 2}), nullptr);
    EXPECT_EQ(root.FindActiveElementAt({1, 4}), nullptr);
}

} // namespace
