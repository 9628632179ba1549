// Measuring, shortening and drawing lines of text.
#include "engine/foundation/text/Unicode.h"
#include "engine/framebuffer/simple/Brush.h"
#include "engine/script/text/fonts/CUlFont.h"

#include <cstring>

namespace {

// Measures, shortens and draws text line by line, where CR and LF end a line. MeasureText and
// DrawText take the font's mutex, walk the lines and get their glyphs through GetGlyph, with
// kerning from the index of the glyph before. MeasureLine supplies the ink width and the gaps at
// either side, from which DrawText aligns a line; ElideText measures again after each cut.
// DrawLine moves the pen and hands the glyphs to the painter, which clips and blends them.
constexpr const char* kLineBreaks = "\r\n";
constexpr const char* kEllipsis = "...";

const char* FindLineEnd(const char* text)
{
    return text + std::strcspn(text, kLineBreaks);
}

const char* FindNextLine(const char* text)
{
    const char* end = FindLineEnd(text);
    if (*end == '\0')
        return end;
    // "\r\n" and "\n\r" are stepped over as one break, "\n\n" as two, since equal characters do
    // not pair.
    return end + (IsOneOf(end[1], kLineBreaks) && end[1] != end[0] ? 2 : 1);
}

/// 0 for a sequence that the line's end cuts short, too.
uint32_t GetSequenceLength(const char* text, const char* lineEnd)
{
    const uint32_t length = GetUTF8SequenceLength(text);
    return length <= lineEnd - text ? length : 0;
}

bool IsContinuationByte(char c)
{
    return (c & 0xC0) == 0x80;
}

/// Cuts `count` bytes off one end, and the rest of a character that this would split.
void CutCharacters(std::string_view& text, size_t count, bool atStart)
{
    const auto cutSplits = [&] {
        // Looks at the first byte kept, or when cutting at the end, the first byte cut: a
        // continuation byte there means a split character. Cutting 1 byte off the end of "aé",
        // whose last character has two, thus cuts 2.
        return IsContinuationByte(text[atStart ? count : text.size() - count]);
    };
    count = std::min(count, text.size());
    while (count > 0 && count < text.size() && cutSplits())
        ++count;
    text = text.substr(atStart ? count : 0, text.size() - count);
}

size_t CountBlanks(std::string_view text, bool atStart)
{
    // Blank text gives its whole length either way; at the end, npos + 1 wraps to 0.
    return atStart ? std::min(text.find_first_not_of(kWhiteSpace), text.size())
                   : text.size() - (text.find_last_not_of(kWhiteSpace) + 1);
}

template <class T>
void StoreIfAsked(T* output, T value)
{
    if (output)
        *output = value;
}

void BlendGlyphRGB(uint8_t* pixels, const uint8_t* coverage, uint32_t width,
                   const Kestrine::SGlyphMaskParameters& mask)
{
    for (ptrdiff_t y = 0; y < mask.rows; ++y) {
        uint8_t* pixel = pixels + y * mask.destinationStride;
        for (const uint8_t covered : std::span(coverage + y * mask.coverageStride, width)) {
            // 256 at full coverage, so that the shift by 8 divides exactly. Alpha 128 with a
            // premultiplied channel of 50 over a pixel of 200 leaves a rest of 128 and gives (200
            // * 128 + 256 * 50) >> 8 = 150.
            const uint32_t weight = covered + 1;
            const uint32_t rest = 256 - (weight * (mask.color >> 24) >> 8);
            // A pixel without coverage still has weight 1, which would tint it, so it is skipped.
            for (int c = 0; c < 3 && covered > 0; ++c) {
                const uint32_t channel = mask.color >> 8 * c & 0xFF;
                pixel[c] = std::min((pixel[c] * rest + weight * channel) >> 8, 255u);
            }
            pixel += 3;
        }
    }
}

} // namespace

/// Blends glyphs of one colour into the visible part of a frame.
class CUlFont::CPainter
{
public:
    CPainter(CUlFrameBuffer& target, const CUlRect& clip, uint32_t color, CUlRect* bounds)
        : mTarget(target), mClip(target.GetDrawableArea(&clip)), mColor(PremultiplyColor(color)),
          mBounds(bounds)
    {}

    bool ShowsRows(int64_t top, int64_t bottom) const
    {
        return top < mClip.bottom && bottom > mClip.top;
    }

    void Paint(const SGlyph& glyph, int64_t pen, int64_t baseline)
    {
        const CUlPoint corner{SaturateToInt32(pen + glyph.left),
                              SaturateToInt32(baseline + glyph.top)};
        CUlRect area = mClip;
        if (!CutToPlacement(area, corner, glyph.width, glyph.height))
            return;
        // Only the part left after clipping counts as drawn.
        if (mBounds)
            mBounds->Union(area);

        const size_t bytesPerPixel = mTarget.GetBytesPerPixel();
        const auto stride = static_cast<int32_t>(mTarget.GetLineStride());
        // Passes over the coverage that is cut off above and to the left: a glyph 10 wide that
        // starts 2 rows above and 3 columns left of the area skips 2 * 10 + 3 = 23.
        const size_t skipped = size_t(area.top - corner.y) * glyph.width + (area.left - corner.x);
        const auto blend =
            bytesPerPixel == 4 ? Kestrine::BlendKernels().BlendGlyphMask : BlendGlyphRGB;
        // The row table gives the top row in either layout; in a frame stored bottom up, the
        // negative stride then leads to the row below it.
        blend(mTarget.GetRows()[area.top] + area.left * bytesPerPixel,
              glyph.coverage.data() + skipped, area.Width(),
              {area.Height(), mColor, mTarget.IsTopToBottom() ? stride : -stride, glyph.width});
    }

private:
    CUlFrameBuffer& mTarget;
    CUlRect mClip;
    uint32_t mColor;
    CUlRect* mBounds;
};

uint32_t CUlFont::CountLines(const CUlString& text)
{
    uint32_t count = 0;
    for (const char* line = text.GetText(); *line; line = FindNextLine(line))
        ++count;
    return count;
}

int32_t CUlFont::MeasureLine(const char* text, float size, const char** nextLine,
                             int32_t* firstLeft, int32_t* lastRightGap, uint32_t* previousGlyph)
{
    if (!text || !*text)
        return -1;
    StoreIfAsked(nextLine, FindNextLine(text));
    StoreIfAsked(firstLeft, 0);

    uint32_t previous = previousGlyph ? *previousGlyph : 0;
    int64_t width = 0;
    int32_t gap = 0;
    bool isFirst = true;
    for (const char* end = FindLineEnd(text); text < end;) {
        const uint32_t length = GetSequenceLength(text, end);
        const SGlyph* glyph = GetGlyph(text, length, size);
        // A sequence of length 0 has no glyph, and stepping over one byte keeps the loop moving.
        text += std::max(length, 1u);
        if (!glyph)
            continue;
        const int32_t step =
            glyph->left + (previous ? GetKerning(previous, glyph->index, size) : 0);
        if (std::exchange(isFirst, false))
            StoreIfAsked(firstLeft, step);
        else
            width += step + gap;
        width += glyph->width;
        // What the advance leaves after the ink; it joins the width only when another glyph
        // follows. Glyphs with left, width and advance 1, 6, 8 and 2, 5, 8, and a kerning of -1,
        // measure 6 + 1 + 1 + 5 = 13, with 1 free at either side.
        gap = glyph->advance.x - glyph->left - static_cast<int32_t>(glyph->width);
        previous = glyph->index;
    }
    StoreIfAsked(lastRightGap, gap);
    StoreIfAsked(previousGlyph, previous);
    return SaturateToInt32(width);
}

CUlPoint CUlFont::MeasureText(const CUlString& text, float size, int32_t* firstLeft,
                              int32_t* lastRightGap, uint32_t* previousGlyph)
{
    const CUlMutexGuard guard(mMutex);
    int32_t widest = 0;
    int32_t widestLeft = 0;
    int32_t widestGap = 0;
    int64_t lines = 0;
    for (const char* line = text.GetText(); *line; ++lines) {
        // Kerning must not reach across a line break, so only the first line sees the caller's
        // glyph.
        if (lines > 0)
            StoreIfAsked(previousGlyph, 0u);
        int32_t left = 0;
        int32_t gap = 0;
        const int32_t width = MeasureLine(line, size, &line, &left, &gap, previousGlyph);
        if (lines == 0 || width > widest) {
            std::tie(widest, widestLeft, widestGap) = std::tie(width, left, gap);
        } else if (width == widest) {
            widestLeft = std::max(widestLeft, left);
            widestGap = std::max(widestGap, gap);
        }
    }
    StoreIfAsked(firstLeft, widestLeft);
    StoreIfAsked(lastRightGap, widestGap);
    if (lines == 0)
        return {};
    // The last line counts with its extent instead of the full pitch: 3 lines with a pitch of 15
    // and an extent of 14 are 44 high.
    return {widest,
            SaturateToInt32((lines - 1) * GetLineHeight(*this, size) + GetLineExtent(size))};
}

CUlString CUlFont::ElideText(const CUlString& text, float size, int32_t maxWidth, bool cutAtStart,
                             bool ellipsis)
{
    // MeasureText locks the same mutex while this guard holds it, so CUlMutex must let its owner
    // lock it again.
    const CUlMutexGuard guard(mMutex);
    const int64_t fullWidth = MeasureText(text, size).x;
    if (fullWidth <= maxWidth)
        return text;
    const CUlString mark = ellipsis ? kEllipsis : "";
    const int64_t room = int64_t{maxWidth} - MeasureText(mark, size).x;
    // When the mark leaves no room, the result is empty, not the mark alone.
    if (room <= 0)
        return {};

    std::string_view kept = text;
    const auto fits = [&] {
        int32_t left = 0;
        const int64_t width = MeasureText(kept, size, &left).x;
        return width + (ellipsis ? left : 0) <= room;
    };
    // No character is wider than the largest advance, so at least this many have to go.
    if (const int32_t maxAdvance = GetMaxAdvance(size); maxAdvance > 0)
        CutCharacters(kept, (fullWidth - room) / maxAdvance, cutAtStart);
    // Blanks beside the cut go together with the next character. The loop ends because an empty
    // text measures 0 and `room` is above 0.
    while (!fits())
        CutCharacters(kept, CountBlanks(kept, cutAtStart) + 1, cutAtStart);
    return cutAtStart ? mark + CUlString(kept) : CUlString(kept) + mark;
}

void CUlFont::DrawLine(CPainter& painter, const char* text, int64_t pen, int64_t baseline,
                       float size, uint32_t& previousGlyph)
{
    const char* end = FindLineEnd(text);
    bool isFirst = true;
    while (const uint32_t length = GetSequenceLength(text, end)) {
        const SGlyph* glyph = GetGlyph(text, length, size);
        text += length;
        if (!glyph)
            continue;
        if (previousGlyph)
            pen += GetKerning(previousGlyph, glyph->index, size);
        // The ink of the first glyph, not its origin, starts at the pen: at 50, a glyph with a
        // left of 2 is painted from 48.
        if (std::exchange(isFirst, false))
            pen -= glyph->left;
        painter.Paint(*glyph, pen, baseline);
        pen += glyph->advance.x;
        previousGlyph = glyph->index;
    }
}

void CUlFont::DrawText(CUlFrameBuffer& target, const CUlString& text, CUlPoint position,
                       const CUlRect& clip, float size, uint32_t color, CUlAlignment alignment,
                       EAnchor anchor, CUlRect* bounds, uint32_t* previousGlyph)
{
    const uint32_t bytesPerPixel = target.GetBytesPerPixel();
    // CPainter treats all but 4-byte pixels as 3-byte ones, so other formats must stop here.
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || alignment > CUlAlignment::Centre ||
        anchor < EAnchor::Centre || anchor > EAnchor::Bottom)
        return;
    const CUlMutexGuard guard(mMutex);
    CPainter painter(target, clip, color, bounds);

    const int64_t pitch = GetLineHeight(*this, size);
    const int64_t height = CountLines(text) * pitch;
    int64_t baseline = int64_t{position.y} + (anchor == EAnchor::Baseline ? 0 : GetAscender(size));
    // With y at 100, an ascender of 12 and 2 lines with a pitch of 15, the first baseline is 112
    // for Top, 97 for Centre and 82 for Bottom.
    baseline -= anchor == EAnchor::Bottom ? height : anchor == EAnchor::Centre ? height / 2 : 0;

    for (const char* line = text.GetText(); *line; line = FindNextLine(line), baseline += pitch) {
        if (!painter.ShowsRows(baseline - GetAscender(size), baseline + GetDescender(size)))
            continue;
        uint32_t previous = previousGlyph && line == text.GetText() ? *previousGlyph : 0;
        int64_t pen = position.x;
        if (alignment != CUlAlignment::Left) {
            int32_t left = 0;
            int32_t gap = 0;
            // A copy, since MeasureLine overwrites it and DrawLine still needs `previous` as it
            // was.
            uint32_t before = previous;
            const int64_t ink = MeasureLine(line, size, nullptr, &left, &gap, &before);
            // With x at 100, ink of 13 and gaps of 1 and 1, the pen starts at 93 when centred and
            // at 85 otherwise.
            pen -= (ink + left + gap) >> (alignment == CUlAlignment::Centre ? 1 : 0);
        }
        DrawLine(painter, line, pen, baseline, size, previous);
        if (previous)
            StoreIfAsked(previousGlyph, previous);
    }
}

// The position is the top of the text, and the whole frame is the clip. The colour is reordered
// because CUlFont::DrawText expects its bytes in the order of the target's pixels.
void CUlSimpleFrameBuffer::DrawText(const CUlString& text, CUlPoint position, CUlFont& font,
                                    uint32_t pixelSize, uint32_t color)
{
    font.DrawText(*this, text, position, GetExtent(), static_cast<float>(pixelSize),
                  ConvertColorOrder(color), CUlAlignment::Left, CUlFont::EAnchor::Top);
}
