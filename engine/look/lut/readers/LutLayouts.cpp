#include "engine/look/lut/readers/LutLayouts.h"

#include <algorithm>
#include <cmath>

namespace Kestrine::LutLayouts {

bool ResizeForRows(CUl3DLUT& lut, uint32_t size, bool is3D, std::string_view textLeft)
{
    constexpr size_t kShortestRow = std::string_view("0 0 0").size();
    return CUl3DLUT::IsValidSize(size, is3D) &&
           CUl3DLUT::CountEntries(size, is3D) <= textLeft.size() / kShortestRow &&
           lut.Resize(size, is3D);
}

float* BlueFastestEntry(float* cube, size_t size, size_t position)
{
    const size_t blue = position % size;
    const size_t green = position / size % size;
    const size_t red = position / size / size;
    return cube + (red + (green + blue * size) * size) * CUl3DLUT::kChannels;
}

bool SetDomainFromFile(CUl3DLUT& lut, const CUl3DLUT::Rgba& min, const CUl3DLUT::Rgba& max)
{
    const auto isFinite = [](float value) { return std::isfinite(value); };
    if (!std::ranges::all_of(min, isFinite) || !std::ranges::all_of(max, isFinite))
        return false;
    lut.SetDomain(min, max);
    return true;
}

void AttachShaper(CUl3DLUT& cube, CUl3DLUT shaper)
{
    const float texel = 1.0f / static_cast<float>(cube.GetSize());
    float* entry = shaper.EditTable();
    for (uint32_t i = 0; i < shaper.GetSize(); ++i, entry += CUl3DLUT::kChannels) {
        for (size_t c = 0; c < 3; ++c)
            entry[c] = (1.0f - texel) * entry[c] + 0.5f * texel;
    }
    cube.SetSubLut(std::move(shaper));
    cube.SetDomain(0.5f * texel, 1.0f - 0.5f * texel);
}

} // namespace Kestrine::LutLayouts
