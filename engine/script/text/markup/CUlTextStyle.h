// The look of a run of text. A named style sets only some attributes and is merged over the style
// in force.
#pragma once

#include "engine/foundation/geometry/CUlRect.h"
#include "engine/foundation/text/CUlString.h"

class CUlFont;

struct CUlTextStyle
{
    // Which attributes the style sets
    static constexpr uint32_t kFont = 0x1;
    static constexpr uint32_t kSize = 0x2;
    static constexpr uint32_t kColor = 0x4;
    static constexpr uint32_t kBackground = 0x8;
    static constexpr uint32_t kAlignment = 0x10;
    static constexpr uint32_t kIndent = 0x20;
    static constexpr uint32_t kAllAttributes = 0x3F;
    /// Opening or closing such a style ends the paragraph.
    static constexpr uint32_t kParagraph = 0x10000;
    static constexpr uint32_t kUnderline = 0x20000;

    static constexpr float kDefaultSize = 10.0f;
    static constexpr uint32_t kDefaultColor = 0xFFFFFFFF;

    CUlTextStyle(const CUlString& name, uint32_t flags, CUlFont* font = nullptr,
                 float size = kDefaultSize, uint32_t color = kDefaultColor, uint32_t background = 0,
                 CUlAlignment alignment = CUlAlignment::Left, int32_t indent = 0);

    /// Gives every attribute that is not set its default.
    void Complete();
    void Assign(const CUlTextStyle& other) { *this = other; }
    /// Takes the other's name and link and what it sets. Indents add up.
    void Merge(const CUlTextStyle& other);
    bool Has(uint32_t flag) const { return (mFlags & flag) != 0; }

    CUlString mName;
    uint32_t mFlags;
    CUlFont* mFont; ///< Borrowed from the resource pack; may be null.
    float mSize;    ///< Pixels at display scale 1.
    uint32_t mColor;
    uint32_t mBackground;
    CUlAlignment mAlignment;
    int32_t mIndent;
    uint32_t mStart = 0; ///< Of a run: where it begins in its paragraph's text.
    CUlString mLink;
};
