// Feeds one text to the crop and resample parsers, which read command lines and markup, and applies
// what they accept to a frame whose size the text's first bytes choose.
#include "engine/foundation/geometry/CUlCropDefinition.h"
#include "engine/foundation/geometry/CUlResampleDefinition.h"

#include <cstdlib>
#include <cstring>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

/// Reads back equal, unless an aspect crop lacks a term: its text has no ":" then.
template <class Definition>
void RequireRoundTrip(const Definition& definition)
{
    uint32_t position = 0;
    CUlString message;
    const auto again = Definition::CreateFromText(definition.Format(), position, message);
    Require(again && again->IsEqual(definition));
}

void CheckCrop(const CUlString& text, uint32_t width, uint32_t height)
{
    CUlString rest = text;
    uint32_t position = 0;
    CUlString message;
    CUlCropDefinition crop;
    if (!crop.Parse(rest, position, message)) {
        Require(position <= text.GetLength() * 3);
        return;
    }
    Require(position == 0 && (rest.IsEmpty() || rest.GetFirstChar() == '-'));
    if (!crop.mAspectRatio || (crop.mWidth.IsSet() && crop.mHeight.IsSet()))
        RequireRoundTrip(crop);

    // Clamped, every crop of a frame lies inside it and keeps something.
    CUlRect rect;
    crop.Apply(width, height, rect, false);
    Require(rect.left >= 0 && rect.top >= 0 && rect.right <= int64_t{width} &&
            rect.bottom <= int64_t{height});
    Require(!rect.IsEmpty() || width == 0 || height == 0);
    crop.Apply(width, height, rect, true);
}

void CheckResample(const CUlString& text, uint32_t width, uint32_t height)
{
    CUlString rest = text;
    uint32_t position = 0;
    CUlString message;
    CUlResampleDefinition size;
    if (!size.Parse(rest, position, message))
        return;
    Require(position == 0);
    RequireRoundTrip(size);
    uint32_t outWidth = 0, outHeight = 0;
    size.Apply(width, height, outWidth, outHeight);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint16_t sides[2] = {1920, 1080};
    if (size >= sizeof sides) {
        std::memcpy(sides, data, sizeof sides);
        data += sizeof sides;
        size -= sizeof sides;
    }
    const CUlString text(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckCrop(text, sides[0], sides[1]);
    CheckResample(text, sides[0], sides[1]);
    return 0;
}
