/*
 * Converts render keys to and from text, and derives a scale and a sample type from them. Parsing
 * runs from the end of the text to its start: helpers cut one part after another off the same
 * string until just the level is left. Writing goes the other way, from the level to the dirty
 * mark. Both use the same word tables, whose positions are the enum values, so a new enumerator
 * needs its word in the same place.
 */
#include "engine/framebuffer/format/FrameBufferRenderKey.h"

#include <array>
#include <cstdlib>

namespace {

using Precision = FrameBufferRenderKey::Precision;
using Quality = FrameBufferRenderKey::Quality;

// By code. The defaults are not written.
constexpr std::array<std::string_view, 5> kPrecisionWords{"", "8", "max16f", "32f", "trans"};
constexpr std::array<std::string_view, 4> kQualityWords{"draft", "", "better", "best"};
constexpr std::string_view kDirtyWord = "dirty";
constexpr std::string_view kBlanks = " \t\r\n";

bool TakeLastWord(CUlString& text, std::string_view word)
{
    // An empty word stands for a default. Accepting it would end TakeQuality's search at Normal,
    // before the later words are tried.
    if (word.empty() || !text.EndsWith(word, false))
        return false;
    text.CutRight(static_cast<uint32_t>(word.size()));
    // The comma goes too, so that the next word stands at the very end.
    text.Trim(" \t\r\n,");
    return true;
}

/// Cuts the text before the first `separator` and returns what followed it.
CUlString TakeAfter(CUlString& text, char separator)
{
    const int32_t at = text.Find(separator);
    if (at == CUlString::kNotFound)
        return {};
    CUlString rest = text.Mid(at + 1);
    text = text.Left(at);
    return rest;
}

Quality TakeQuality(CUlString& text)
{
    for (uint32_t code = 0; code < kQualityWords.size(); ++code)
        if (TakeLastWord(text, kQualityWords[code]))
            return Quality{code};
    return Quality::Normal;
}

Precision TakePrecision(CUlString& text)
{
    // Without a comma the word is empty and matches entry 0, NotGiven; an unknown word gives the
    // same.
    CUlString word = TakeAfter(text, ',');
    word.Trim(kBlanks);
    for (uint32_t code = 0; code < kPrecisionWords.size(); ++code)
        if (word.EqualsNoCase(kPrecisionWords[code]))
            return Precision{code};
    return Precision::NotGiven;
}

void AppendWord(CUlString& text, std::span<const std::string_view> words, uint32_t code)
{
    if (code >= words.size() || words[code].empty())
        return;
    text += ',';
    text += words[code];
}

} // namespace

FrameBufferRenderKey::FrameBufferRenderKey(uint32_t proxyLevel, Precision samplePrecision,
                                           CUlString scaleText, Quality renderQuality, bool isDirty)
    : level(proxyLevel <= kMaxLevel ? proxyLevel : 0), precision(samplePrecision),
      quality(renderQuality), dirty(isDirty)
{
    uint32_t errorPosition = 0;
    CUlString errorMessage;
    if (!scaleText.IsEmpty())
        scale.Parse(scaleText, errorPosition, errorMessage);
}

std::optional<FrameBufferRenderKey> FrameBufferRenderKey::Parse(CUlString text)
{
    text.Trim(kBlanks);
    const bool isDirty = TakeLastWord(text, kDirtyWord);
    // The quality must go before the cut at the bracket: in "2,max16f[W50%],best" it would
    // otherwise end up in the scale text.
    const Quality renderQuality = TakeQuality(text);
    CUlString scaleText = TakeAfter(text, '[');
    scaleText.Trim(" \t[]");
    const Precision samplePrecision = TakePrecision(text);

    text.Trim(kBlanks);
    int32_t signedLevel = 0;
    if (!text.ToInt(signedLevel, -int32_t{kMaxLevel}, kMaxLevel))
        return std::nullopt;
    // The sign is dropped, so -2 means level 2.
    return FrameBufferRenderKey(std::abs(signedLevel), samplePrecision, scaleText, renderQuality,
                                isDirty);
}

void FrameBufferRenderKey::ToString(CUlString& text) const
{
    text.SetUInt(level);
    AppendWord(text, kPrecisionWords, static_cast<uint32_t>(precision));
    if (!scale.IsIdentity())
        text += "[" + scale.Format() + "]";
    AppendWord(text, kQualityWords, static_cast<uint32_t>(quality));
    if (dirty)
        text += ",dirty";
}

void FrameBufferRenderKey::SetScaleFromLevel()
{
    scale = {};
    // Level 1 gives 50 percent, level 3 gives 12.5. The level is a public field, so the shift is
    // bounded here again.
    if (level > 0)
        scale.mWidth =
            scale.mHeight = {.value = 100.0 / (1u << std::min(level, kMaxLevel)), .percent = true};
}

CUlFastDataType FrameBufferRenderKey::GetFastDataType(CUlFastDataType requested) const
{
    using enum CUlFastDataType;
    // Relies on the enum's order: UInt16 and the shorter integers come last.
    const bool shortIntegers = requested >= UInt16;
    switch (precision) {
    case Precision::Int8:
        return UInt8;
    case Precision::MaxFloat16:
        // Float32 comes down to Float16 here, but a level combined with a further scale reduces to
        // bytes.
        if (requested == UInt8 || (level > 0 && !scale.IsIdentity()))
            return UInt8;
        return shortIntegers ? UInt16 : Float16;
    case Precision::Float32:
        return Float32;
    default:
        // UInt12 becomes UInt8 in a draft and UInt16 otherwise; bytes and floats stay as
        // requested.
        if (!shortIntegers)
            return requested;
        return quality == Quality::Draft ? UInt8 : UInt16;
    }
}
