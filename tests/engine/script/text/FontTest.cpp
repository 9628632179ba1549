/*
 * Compares the font's drawing, measuring, shortening and glyph cache with lines that Reference
 * renders through FreeType directly. The Font fixture puts one font into a test pack, takes it
 * from there and draws into a small frame, and Bounds reports the ink of one such drawing. Bitmap
 * fonts are built as text in memory, and the last test shares one font between threads. The pixel
 * metrics hold for kSize alone, so they have to change together with it.
 */
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"
#include "engine/script/text/fonts/CUlFont.h"
#include "engine/script/text/resources/CUlResourceFile.h"
#include "tests/engine/script/text/TestPack.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

namespace {

using Anchor = CUlFont::EAnchor;

constexpr int kWidth = 131;
constexpr int kHeight = 77;
constexpr CUlRect kEverywhere{-1000, -1000, 1000, 1000};

// DejaVu Sans has 2048 units to the em, an ascender of 1901 and a descender of 483.
constexpr float kSize = 20;
// 1901 * 20 / 2048 = 18.56, rounded up.
constexpr int kAscent = 19;
constexpr int kDescent = 6;
constexpr int kPitch = 25;

/// A line as FreeType itself draws it, with its ink starting at x = 0 and its baseline at y = 0.
struct Reference
{
    explicit Reference(std::u32string_view text)
    {
        // FreeType does not copy the file, so it has to live until FT_Done_FreeType has closed the
        // face.
        const std::string file = ReadFontFile("DejaVuSans");
        FT_Library library;
        FT_Face face;
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(file.data()), file.size(), 0,
                           &face);
        FT_Set_Pixel_Sizes(face, 0, kSize);
        FT_UInt previous = 0;
        for (const char32_t character : text) {
            const FT_UInt index = FT_Get_Char_Index(face, character);
            FT_Vector kerning{};
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kerning);
            FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
            const FT_GlyphSlotRec& slot = *face->glyph;
            advance += kerning.x / 64;
            // Index 0 stands for no glyph yet, so the first glyph sets firstLeft. A character
            // missing from the font also has index 0 and would make the next one count as first.
            if (!std::exchange(previous, index))
                firstLeft = slot.bitmap_left;
            const int left = advance + slot.bitmap_left - firstLeft;
            for (int y = 0; y < int(slot.bitmap.rows); ++y)
                for (int x = 0; x < int(slot.bitmap.width); ++x) {
                    double& covered = coverage[{left + x, y - slot.bitmap_top}];
                    // Where glyphs overlap, the later one is laid over the earlier: two halves
                    // give 0.5 + 0.5 * 0.5 = 0.75.
                    covered += (1 - covered) * slot.bitmap.buffer[y * slot.bitmap.pitch + x] / 255;
                }
            top = std::min(top, -slot.bitmap_top);
            ink = left + slot.bitmap.width;
            advance += slot.advance.x / 64;
        }
        FT_Done_FreeType(library);
    }

    double At(int x, int y) const { return coverage.contains({x, y}) ? coverage.at({x, y}) : 0; }

    std::map<std::pair<int, int>, double> coverage;
    int firstLeft = 0;
    int top = 0;
    int ink = 0;
    // Counted from the pen's start and so including firstLeft, which ink leaves out.
    int advance = 0;
};

class Font : public testing::Test
{
protected:
    Font() { mFrame.Allocate(kWidth, kHeight, 4, true); }

    CUlRect Bounds(const char* text, CUlAlignment alignment, Anchor anchor,
                   uint32_t* previous = nullptr)
    {
        CUlRect bounds = CUlRect::Invalid();
        mFrame.Clear(0);
        mFont.DrawText(mFrame, text, {70, 55}, kEverywhere, kSize, ~0u, alignment, anchor, &bounds,
                       previous);
        return bounds;
    }

    // Has to be declared before mFont, which is taken from the pack when the members are
    // initialised in this order.
    TestPack mPack{MakePack({{"FONT", "DejaVuSans", ReadFontFile("DejaVuSans")}})};
    CUlFont& mFont = *GetResourcePack()->GetFont("DejaVuSans");
    CUlSimpleFrameBuffer mFrame;
};

TEST_F(Font, DrawsFreeTypesCoverageOntoEveryKindOfFrame)
{
    const Reference first(U"LToyé€ AVA lines");
    const Reference second(U"j\u25AB\U0001F600");
    // Bit 0 picks three or four channels, bit 1 the last argument of Allocate and bit 2 the
    // channel order.
    for (const int kind : {0, 1, 2, 3, 4, 5, 6, 7}) {
        ASSERT_TRUE(mFrame.Allocate(kWidth, kHeight, kind & 1 ? 3 : 4, kind & 2));
        mFrame.SetChannelOrder(kind & 4 ? ChannelOrder::BGR : ChannelOrder::RGB);
        mFrame.Clear(0xFF28FF64);
        // The text starts left of and above the frame, so it is cut there. Red is the lowest byte
        // of a colour: it goes from 0x64 = 100 towards 0x0A = 10, weighted by the coverage and the
        // alpha of 0xC8 = 200. U+05D0 is expected to appear as the reference's U+25AB.
        mFrame.DrawText("LToyé€ AVA lines\n\r\nj\u05D0\U0001F600", {-3, -6}, mFont, kSize,
                        0xC8F0FF0A);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int fromBaseline = y + 6 - kAscent;
                const double weight =
                    (first.At(x + 3, fromBaseline) + second.At(x + 3, fromBaseline - 2 * kPitch)) *
                    200 / 255;
                uint8_t r, g, b, a;
                mFrame.GetPixel8(x, y, r, g, b, a);
                const double error = std::max({std::abs(r - std::lerp(100, 10, weight)), 255.0 - g,
                                               std::abs(b - std::lerp(40, 240, weight))});
                // Rounding may cost 2.5 levels under ink; elsewhere the background must be
                // untouched.
                ASSERT_LE(error, weight > 0 ? 2.5 : 0) << kind << " at " << x << ", " << y;
            }
        }
    }
}

TEST_F(Font, AlignmentAndAnchorPlaceTheLines)
{
    const Reference line(U"LT");
    const CUlRect base = Bounds("LT", CUlAlignment::Left, Anchor::Baseline);
    EXPECT_EQ(base, (CUlRect{70, 55 + line.top, 70 + line.ink, 55}));
    const auto moved = [&](int dx, int dy, int moreLines = 0) {
        return CUlRect{base.left + dx, base.top + dy, base.right + dx,
                       base.bottom + dy + moreLines * kPitch};
    };
    EXPECT_EQ(Bounds("LT", CUlAlignment::Right, Anchor::Top), moved(-line.advance, kAscent));
    // The line break at the end adds no line, so the height is one pitch and the shift is 19 - 25
    // / 2 = 7.
    EXPECT_EQ(Bounds("LT\r\n", CUlAlignment::Centre, Anchor::Centre),
              moved(-line.advance / 2, kAscent - kPitch / 2));
    EXPECT_EQ(Bounds("LT\nLT", CUlAlignment::Left, Anchor::Bottom),
              moved(0, kAscent - 2 * kPitch, 1));
    // Nothing after the stray byte 0x80 is drawn.
    EXPECT_EQ(Bounds("LT\x80LT", CUlAlignment::Left, Anchor::Baseline), base);
    EXPECT_TRUE(Bounds("LT", CUlAlignment::Top, Anchor::Top).IsEmpty());
    EXPECT_TRUE(Bounds("LT", CUlAlignment::Left, Anchor{6}).IsEmpty());

    const int kerning = line.advance - Reference(U"L").advance - Reference(U"T").advance;
    // Without kerning between L and T the next check would prove nothing: previous carries the L
    // over to the second call.
    ASSERT_LT(kerning, 0);
    uint32_t previous = 0;
    Bounds("L", CUlAlignment::Left, Anchor::Top, &previous);
    EXPECT_EQ(Bounds("T", CUlAlignment::Left, Anchor::Top, &previous).left, 70 + kerning);

    CUlRect bounds = CUlRect::Invalid();
    mFont.DrawText(mFrame, "LT", {70, 55}, {72, 44, 80, 50}, kSize, ~0u, CUlAlignment::Left,
                   Anchor::Baseline, &bounds);
    EXPECT_EQ(bounds, (CUlRect{72, 44, 80, 50}));
}

TEST_F(Font, MeasuresTheWidestLine)
{
    const Reference line(U"LToyé");
    int32_t left = 0;
    int32_t gap = 0;
    // The height is that of four lines, 3 * 25 + 19 + 6 = 100: the lone carriage return and the
    // last line break add none. The width leaves out the stray byte 0x80 and the cut-off 0xE2.
    EXPECT_EQ(mFont.MeasureText("j\n\rLT\x80oyé\xE2\n\ni\n", kSize, &left, &gap),
              (CUlPoint{line.ink, 3 * kPitch + kAscent + kDescent}));
    EXPECT_EQ(left, line.firstLeft);
    EXPECT_EQ(left + line.ink + gap, line.advance);
    EXPECT_EQ(mFont.MeasureText("", kSize, &left, &gap), CUlPoint{});
    EXPECT_EQ(left, 0);
}

TEST_F(Font, ShortensToTheLongestRunOfWholeCharactersThatFits)
{
    const std::u32string text = U"€ü€WW€é€€W";
    const auto utf8 = [](const std::u32string& characters) {
        CUlString bytes;
        bytes.AssignUTF32(characters.c_str());
        return bytes;
    };
    const int dots = Reference(U"...").ink;
    for (const int kind : {0, 1, 2, 3}) {
        const bool atStart = kind & 1, ellipsis = kind & 2;
        for (int width = -1; width < Reference(text).ink; width += 9) {
            std::u32string kept = text;
            int32_t left = 0;
            // Finds the answer the slow way, dropping one character at a time until the rest fits,
            // together with the dots and its left bearing if there is an ellipsis. The text mixes
            // characters of one to three bytes, so a cut inside one would show.
            while (!kept.empty() && (mFont.MeasureText(utf8(kept), kSize, &left).x +
                                     (ellipsis ? dots + left : 0)) > width)
                kept.erase(atStart ? 0 : kept.size() - 1, 1);
            // Dots appear only if there is more room than they need; otherwise the result is
            // empty.
            if (ellipsis && width > dots)
                kept.insert(atStart ? 0 : kept.size(), U"...");
            EXPECT_EQ(mFont.ElideText(utf8(text), kSize, width, atStart, ellipsis), utf8(kept))
                << width;
        }
    }
    EXPECT_EQ(mFont.ElideText("fits", kSize, Reference(U"fits").ink, false, true), "fits");
}

TEST_F(Font, TheOldestGlyphLeavesAFullCache)
{
    // A glyph that is made anew loses this mark.
    const auto glyph = [&](float size) {
        return const_cast<CUlFont::SGlyph*>(mFont.GetGlyph("A", 1, size));
    };
    glyph(5)->left = 99;
    glyph(6)->left = 99;
    // With the sizes 5 and 6 this makes 1024 glyphs, which the cache can just hold.
    for (int i = 0; i < 1022; ++i)
        glyph(7 + i / 64.0f);
    EXPECT_EQ(glyph(5)->left, 99);
    // One glyph too many. Size 5 leaves although it was just used, so age counts from when a glyph
    // was made. It is checked last, as asking for it makes it anew and pushes out another.
    glyph(4);
    EXPECT_EQ(glyph(6)->left, 99);
    EXPECT_NE(glyph(5)->left, 99);
}

TEST_F(Font, WhatCannotBeRasterisedIsNotDrawn)
{
    mFrame.Clear(0);
    ASSERT_NE(mFont.GetGlyph("A", 1, kSize), nullptr);
    for (const float size : {0.0f, -4.0f, NAN, 1e9f})
        EXPECT_EQ(mFont.GetGlyph("B", 1, size), nullptr) << size;
    CUlFont& empty = CUlFont::GetEmptyFont();
    mFrame.DrawText("A", {}, empty, kSize, ~0u);
    EXPECT_EQ(empty.ElideText("text", kSize, -1, false, false), "");
    EXPECT_EQ(std::count(mFrame.GetData(), mFrame.GetData() + mFrame.GetImageSize(), 0),
              kWidth * kHeight * 4);
}

/// A bitmap font whose one glyph, "A", is 9 by 2 pixels.
std::string MakeBitmapFont(std::string_view rows)
{
    // The rows go between the glyph's header and its end, so an empty text leaves a glyph without
    // a bitmap.
    return "STARTFONT 2.1\nFONT f\nSIZE 8 72 72\nFONTBOUNDINGBOX 9 2 0 0\nSTARTPROPERTIES 5\n"
           "PIXEL_SIZE 8\nFONT_ASCENT 8\nFONT_DESCENT 0\nCHARSET_REGISTRY \"ISO10646\"\n"
           "CHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
           "SWIDTH 1 0\nDWIDTH 10 0\nBBX 9 2 0 0\n" +
           std::string(rows) + "ENDCHAR\nENDFONT\n";
}

TEST(BitmapFont, HasOneBitRowsWithPaddingAndNoMetrics)
{
    const std::string file = MakeBitmapFont("BITMAP\nA000\n0180\n");
    const auto font = CUlFont::CreateFromMemory({file.begin(), file.end()});
    ASSERT_TRUE(font && font->GetGlyph("A", 1, 8));
    // Nine pixels take two bytes, the last 7 bits being padding. Counted from the left, A000 sets
    // pixels 0 and 2, and 0180 sets pixels 7 and 8.
    EXPECT_EQ(font->GetGlyph("A", 1, 8)->coverage,
              (std::vector<uint8_t>{255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255}));
    // Two glyphs need 10 + 9 = 19 pixels and a third would make 29.
    EXPECT_EQ(font->ElideText("AAAA", 8, 20, false, false), "AA");
}

TEST(BitmapFont, AGlyphWithoutItsRowsIsNotDrawn)
{
    const std::string file = MakeBitmapFont("");
    const auto font = CUlFont::CreateFromMemory({file.begin(), file.end()});
    ASSERT_TRUE(font);
    // The font itself loads, but its glyph counts as absent for drawing and measuring alike.
    EXPECT_EQ(font->GetGlyph("A", 1, 8), nullptr);
    CUlSimpleFrameBuffer frame;
    frame.Allocate(12, 9, 4, true);
    frame.Clear(0);
    frame.DrawText("AA", {0, 0}, *font, 8, ~0u);
    EXPECT_EQ(std::count(frame.GetData(), frame.GetData() + frame.GetImageSize(), 0), 12 * 9 * 4);
    EXPECT_EQ(font->MeasureText("AA", 8).x, 0);
}

TEST(FontThreads, LoadAndMeasureAtDifferentSizes)
{
    // Declared before the threads, so that they are joined before the pack goes.
    const TestPack pack(MakePack({{"FONT", "DejaVuSans", ReadFontFile("DejaVuSans")}}));
    const int expected = Reference(U"AVATo").ink;
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([=] {
            CUlFont& font = *GetResourcePack()->GetFont("any");
            for (int i = 0; i < 100; ++i) {
                // These sizes stay below kSize, so the threads keep switching between sizes.
                // Together they ask for 292 sizes of four characters, 1168 glyphs, which is more
                // than the cache holds.
                font.MeasureText("AVATo", 5 + t + i / 64.0f);
                EXPECT_EQ(font.MeasureText("AVATo", kSize).x, expected);
            }
        });
    }
}

} // namespace
