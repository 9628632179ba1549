/*
 * Combines text styles attribute by attribute, the flag bits telling which fields count. Merge
 * lays a partial style over this one, and Complete fills whatever is still unset.
 */
#include "engine/script/text/markup/CUlTextStyle.h"

CUlTextStyle::CUlTextStyle(const CUlString& name, uint32_t flags, CUlFont* font, float size,
                           uint32_t color, uint32_t background, CUlAlignment alignment,
                           int32_t indent)
    : mName(name), mFlags(flags), mFont(font), mSize(size), mColor(color), mBackground(background),
      mAlignment(alignment), mIndent(flags & kIndent ? indent : 0)
{}

void CUlTextStyle::Complete()
{
    if (!Has(kSize))
        mSize = kDefaultSize;
    if (!Has(kColor))
        mColor = kDefaultColor;
    if (!Has(kBackground))
        mBackground = 0;
    if (!Has(kAlignment))
        mAlignment = CUlAlignment::Left;
    // A null font gives up its bit again, so Has(kFont) implies a usable pointer: 0x3F becomes
    // 0x3E.
    mFlags |= kAllAttributes;
    if (!mFont)
        mFlags &= ~kFont;
}

void CUlTextStyle::Merge(const CUlTextStyle& other)
{
    mName = other.mName;
    if (other.Has(kFont))
        mFont = other.mFont;
    if (other.Has(kSize))
        mSize = other.mSize;
    if (other.Has(kColor))
        mColor = other.mColor;
    if (other.Has(kBackground))
        mBackground = other.mBackground;
    if (other.Has(kAlignment))
        mAlignment = other.mAlignment;
    mFlags |= other.mFlags & (kParagraph | kUnderline);
    // Added in 64 bits, so INT32_MAX + 1 saturates instead of overflowing. The constructor zeroes
    // unset indents, so no flag check is needed.
    mIndent = SaturateToInt32(int64_t{mIndent} + other.mIndent);
    mLink = other.mLink;
}
