// The face and its glyph cache.
#include "engine/script/text/fonts/CUlFont.h"

#include "engine/foundation/containers/ContainerSupport.h"
#include "engine/foundation/text/Unicode.h"
#include "engine/framebuffer/kernels/BlendKernels.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

// Turns UTF-8 sequences into glyph bitmaps with FreeType and keeps them for reuse.
// CreateFromMemory opens a face on bytes that the font owns; GetGlyph answers from the cache, or
// else sets the face's size, renders and stores. GetKerning uses the same face, so both go through
// SetCharSize. The library's mutex covers making and destroying faces, while the font's own, which
// callers of GetGlyph and GetKerning hold, covers the face and the cache.
struct CUlFont::SFreeTypeLibrary
{
    SFreeTypeLibrary() { FT_Init_FreeType(&handle); }
    ~SFreeTypeLibrary() { FT_Done_FreeType(handle); }

    FT_Library handle = nullptr;
    CUlMutex mutex; ///< FreeType lets one thread at a time make or destroy a face.
};

namespace {

// FreeType counts sizes and advances in 64ths of a pixel: ToCharSize turns 12.5 into 800.
constexpr int kFractionBits = 6;
/// At this resolution a point is a pixel.
constexpr uint32_t kDotsPerInch = 72;
constexpr char32_t kPlaceholder = 0x25AB;
/// Far beyond any frame, and small enough for sums of metrics to fit 32 bits.
constexpr int32_t kLargestMetric = 1 << 24;

uint32_t ToCharSize(float size)
{
    return RoundSaturated<uint32_t>(double{size} * (1 << kFractionBits));
}

int32_t ToWholePixels(FT_Pos position)
{
    // The shift rounds down, also below 0: 100 gives 1 and -100 gives -2.
    return std::clamp<FT_Pos>(position >> kFractionBits, -kLargestMetric, kLargestMetric);
}

/// Fonts with embedded bitmaps give one bit for each pixel at some sizes.
bool CopyCoverage(const FT_Bitmap& bitmap, std::vector<uint8_t>& coverage)
{
    if (bitmap.width == 0 || bitmap.rows == 0)
        return true;
    // A damaged bitmap font may give a glyph its size but no rows.
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!bitmap.buffer || (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) ||
        !TryToAllocate([&] { coverage.resize(size_t{bitmap.width} * bitmap.rows); }))
        return false;

    const size_t stride = std::abs(bitmap.pitch);
    uint8_t* to = coverage.data();
    for (size_t y = 0; y < bitmap.rows; ++y) {
        // With a negative pitch the bottom row is stored first, so of 3 rows the top one is read
        // from place 2.
        const uint8_t* row = bitmap.buffer + stride * (bitmap.pitch > 0 ? y : bitmap.rows - 1 - y);
        // One-bit rows keep the leftmost pixel in the highest bit: pixel 10 lies in byte 1 and is
        // shifted left by 2 to reach 0x80.
        for (size_t x = 0; x < bitmap.width; ++x)
            *to++ = !mono ? row[x] : (row[x / 8] << x % 8 & 0x80) ? 255 : 0;
    }
    return true;
}

} // namespace

std::shared_ptr<CUlFont::SFreeTypeLibrary> CUlFont::GetFreeTypeLibrary()
{
    static const auto library = std::make_shared<SFreeTypeLibrary>();
    return library;
}

CUlFont& CUlFont::GetEmptyFont()
{
    static CUlFont font;
    return font;
}

std::unique_ptr<CUlFont> CUlFont::CreateFromMemory(std::vector<uint8_t> file)
{
    std::unique_ptr<CUlFont> font(new CUlFont);
    font->mLibrary = GetFreeTypeLibrary();
    font->mFile = std::move(file);

    const CUlMutexGuard guard(font->mLibrary->mutex);
    FT_Face face = nullptr;
    // FreeType reads from these bytes for as long as the face lives, so the font must own them
    // first and never change them.
    if (FT_New_Memory_Face(font->mLibrary->handle, font->mFile.data(), std::ssize(font->mFile), 0,
                           &face) != 0)
        return nullptr;
    font->mFace = face;
    font->mHeight = face->height;
    font->mAscender = face->ascender;
    font->mDescender = -face->descender;
    font->mMaxAdvance = face->max_advance_width;
    // Fonts with bitmaps only may give 0 here, and ToPixels divides by it.
    font->mUnitsPerEm = std::max<uint32_t>(face->units_per_EM, 1);
    return font;
}

CUlFont::~CUlFont()
{
    // The empty font has no library either, so its mutex must not be touched.
    if (!mFace)
        return;
    const CUlMutexGuard guard(mLibrary->mutex);
    FT_Done_Face(mFace);
}

int32_t CUlFont::ToPixels(int32_t fontUnits, float size) const
{
    const float pixels = size * static_cast<float>(fontUnits) / static_cast<float>(mUnitsPerEm);
    return std::clamp(TruncateSaturated(std::ceil(pixels)), -kLargestMetric, kLargestMetric);
}

bool CUlFont::SetCharSize(uint32_t charSize)
{
    if (!mFace || charSize == 0)
        return false;
    if (charSize != mCharSize) {
        const bool set =
            FT_Set_Char_Size(mFace, charSize, charSize, kDotsPerInch, kDotsPerInch) == 0;
        // 0 matches no valid request, so after a failure the next call sets the size anew.
        mCharSize = set ? charSize : 0;
    }
    return mCharSize != 0;
}

bool CUlFont::Rasterize(char32_t codePoint, SGlyph& glyph)
{
    glyph.index = FT_Get_Char_Index(mFace, IsRightToLeft(codePoint) ? kPlaceholder : codePoint);
    if (FT_Load_Glyph(mFace, glyph.index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
        return false;
    const FT_GlyphSlotRec& slot = *mFace->glyph;
    glyph.left = slot.bitmap_left;
    glyph.top = -slot.bitmap_top;
    glyph.advance = {ToWholePixels(slot.advance.x), ToWholePixels(slot.advance.y)};
    glyph.width = slot.bitmap.width;
    glyph.height = slot.bitmap.rows;
    return CopyCoverage(slot.bitmap, glyph.coverage);
}

const CUlFont::SGlyph* CUlFont::GetGlyph(const char* bytes, uint32_t length, float size)
{
    if (length == 0 || length > kMaxSequenceLength)
        return nullptr;
    const uint32_t charSize = ToCharSize(size);
    // Starts at 0 because the bytes that a shorter sequence leaves unused become part of the key,
    // too.
    uint32_t sequence = 0;
    std::memcpy(&sequence, bytes, length);
    const uint64_t key = uint64_t{sequence} << 32 | charSize;
    if (const auto cached = mGlyphs.find(key); cached != mGlyphs.end())
        return &cached->second;

    SGlyph glyph;
    if (!SetCharSize(charSize) || !Rasterize(DecodeUTF8(bytes, length), glyph))
        return nullptr;
    // The glyph made first goes, however recently it was used. It goes before the insertion, so
    // the map never exceeds the limit.
    if (mGlyphKeys.size() == kMaxCachedGlyphs) {
        mGlyphs.erase(mGlyphKeys.front());
        mGlyphKeys.pop_front();
    }
    mGlyphKeys.push_back(key);
    return &(mGlyphs[key] = std::move(glyph));
}

int32_t CUlFont::GetKerning(uint32_t leftIndex, uint32_t rightIndex, float size)
{
    FT_Vector kerning{};
    // GetGlyph may have answered from the cache without setting the face's size, so it is set here
    // too.
    if (!SetCharSize(ToCharSize(size)) || !FT_HAS_KERNING(mFace) ||
        FT_Get_Kerning(mFace, leftIndex, rightIndex, FT_KERNING_DEFAULT, &kerning) != 0)
        return 0;
    return ToWholePixels(kerning.x);
}

char32_t CUlFont::DecodeUTF8(const char* bytes, uint32_t length)
{
    // The copy ends in a zero, which keeps the decoding from running on into bytes beyond
    // `length`.
    const std::string sequence(bytes, length);
    const char* cursor = sequence.c_str();
    return GetUTF8SequenceLength(cursor) == length ? DecodeUTF8Char(cursor) : 0;
}

void CUlFont::PremultiplyRows(uint8_t* pixels, uint32_t count)
{
    Kestrine::BlendKernels().PremultiplySpan(pixels, count);
}
