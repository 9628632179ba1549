// A FreeType face with a cache of its glyphs. It measures, shortens and draws UTF-8 text; sizes and
// results are in pixels.
#pragma once

#include "engine/foundation/geometry/CUlRect.h"
#include "engine/foundation/text/CUlString.h"
#include "engine/foundation/threads/CUlMutex.h"

#include <deque>
#include <map>
#include <memory>

class CUlFrameBuffer;
struct FT_FaceRec_;

/// Any thread may draw, measure and shorten. A `previousGlyph` is null, or holds the index of the
/// glyph before the text (0 for none), for kerning, and receives that of the text's last glyph.
class CUlFont
{
public:
    /// Which height of the text lies at the position that it is drawn to.
    enum class EAnchor : uint32_t
    {
        Centre = 2,
        Top,
        Baseline,
        Bottom
    };

    struct SGlyph
    {
        uint32_t index = 0;
        /// The bitmap's top-left corner, from the pen on the baseline.
        int32_t left = 0;
        int32_t top = 0;
        CUlPoint advance;
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<uint8_t> coverage; ///< Top row first, without padding.
    };

    struct SFreeTypeLibrary;

    static constexpr size_t kMaxCachedGlyphs = 1024;

    /// Null when FreeType does not accept the file.
    static std::unique_ptr<CUlFont> CreateFromMemory(std::vector<uint8_t> file);
    /// A font without glyphs whose metrics are 0.
    static CUlFont& GetEmptyFont();
    /// Each font holds the library, so that it outlives them however the module is unloaded.
    static std::shared_ptr<SFreeTypeLibrary> GetFreeTypeLibrary();
    ~CUlFont();

    int32_t GetAscender(float size) const { return ToPixels(mAscender, size); }
    int32_t GetDescender(float size) const { return ToPixels(mDescender, size) + 1; }
    int32_t GetMaxAdvance(float size) const { return ToPixels(mMaxAdvance, size); }
    int32_t GetLineExtent(float size) const { return GetAscender(size) + GetDescender(size); }
    /// From baseline to baseline.
    friend int32_t GetLineHeight(const CUlFont& font, float size)
    {
        return font.ToPixels(font.mHeight, size) + 1;
    }

    // Text (CUlFontText.cpp)

    /// `color` is not premultiplied, and its byte i belongs in byte i of the target's 3-byte or
    /// 4-byte pixels. `bounds` grows by what was drawn.
    void DrawText(CUlFrameBuffer& target, const CUlString& text, CUlPoint position,
                  const CUlRect& clip, float size, uint32_t color, CUlAlignment alignment,
                  EAnchor anchor, CUlRect* bounds = nullptr, uint32_t* previousGlyph = nullptr);
    /// The width of the widest line's ink, and the height of all lines. `firstLeft` and
    /// `lastRightGap` receive the space that this line's glyphs leave before and after the ink.
    CUlPoint MeasureText(const CUlString& text, float size, int32_t* firstLeft = nullptr,
                         int32_t* lastRightGap = nullptr, uint32_t* previousGlyph = nullptr);
    /// Cuts whole characters off one end until the text fits, with "..." in their place if asked.
    CUlString ElideText(const CUlString& text, float size, int32_t maxWidth, bool cutAtStart,
                        bool ellipsis);
    /// CR LF and LF CR are single breaks. A break at the very end starts no line.
    static uint32_t CountLines(const CUlString& text);

    // For these three the caller holds the font's mutex, or is its only user.

    CUlMutex& GetMutex() { return mMutex; }
    /// The ink width of the text's first line; -1 for a null or empty text. Outputs may be null.
    int32_t MeasureLine(const char* text, float size, const char** nextLine, int32_t* firstLeft,
                        int32_t* lastRightGap, uint32_t* previousGlyph);
    /// The glyph of one UTF-8 sequence, good until the next call; null when it cannot be made.
    const SGlyph* GetGlyph(const char* bytes, uint32_t length, float size);
    int32_t GetKerning(uint32_t leftIndex, uint32_t rightIndex, float size);

    /// 0 unless the bytes begin with a sequence of that length, which is at most 4.
    static char32_t DecodeUTF8(const char* bytes, uint32_t length);
    /// Such characters are not shaped, and so are drawn as a placeholder.
    static bool IsRightToLeft(char32_t codePoint);
    static void PremultiplyRows(uint8_t* pixels, uint32_t count);

private:
    static constexpr uint32_t kMaxSequenceLength = 4;

    class CPainter;

    CUlFont() = default;

    int32_t ToPixels(int32_t fontUnits, float size) const;
    bool SetCharSize(uint32_t charSize);
    bool Rasterize(char32_t codePoint, SGlyph& glyph);
    void DrawLine(CPainter& painter, const char* text, int64_t pen, int64_t baseline, float size,
                  uint32_t& previousGlyph);

    std::shared_ptr<SFreeTypeLibrary> mLibrary;
    std::vector<uint8_t> mFile;
    FT_FaceRec_* mFace = nullptr;

    // In font units
    int32_t mHeight = 0;
    int32_t mAscender = 0;
    int32_t mDescender = 0; ///< Positive below the baseline.
    int32_t mMaxAdvance = 0;
    uint32_t mUnitsPerEm = 1;

    CUlMutex mMutex;        ///< guards the face and what follows
    uint32_t mCharSize = 0; ///< The face's present size, in 1/64 pixel.
    std::map<uint64_t, SGlyph> mGlyphs;
    std::deque<uint64_t> mGlyphKeys; ///< Oldest first.
};
