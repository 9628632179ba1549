#include "engine/framebuffer/bayer/DebayerChoice.h"

#include "engine/foundation/geometry/CUlResampleDefinition.h"
#include "engine/settings/global/CUlGlobalSettings.h"

#include <cmath>

namespace Kestrine {
namespace {

enum Site
{
    kRed,
    kGreen1,
    kGreen2,
    kBlue
};

struct SPatternRecipe
{
    const char* highFirst;
    const char* highSecond;
    Site cell[4]; ///< The colour of each photosite, top row first.
};

/// By pattern, from GBRG on. Green1 is the green of the pattern's top row.
constexpr SPatternRecipe kRecipes[] = {
    {"HQDeBayerGC", "HQDeBayerBR", {kGreen1, kBlue, kRed, kGreen2}},
    {"HQDeBayerCG", "HQDeBayerBR", {kBlue, kGreen1, kGreen2, kRed}},
    {"HQDeBayerCG", "HQDeBayerRB", {kRed, kGreen1, kGreen2, kBlue}},
    {"HQDeBayerGC", "HQDeBayerRB", {kGreen1, kRed, kBlue, kGreen2}},
};

const SPatternRecipe* RecipeOf(BayerPattern pattern)
{
    const auto index = static_cast<int32_t>(pattern) - 1;
    return index >= 0 && index < 4 ? &kRecipes[index] : nullptr;
}

/// Whether the shown size is smaller than the frame's by more than `factor` in both directions.
bool ShrinksBy(uint32_t width, uint32_t height, uint32_t shownWidth, uint32_t shownHeight,
               float factor)
{
    return width > static_cast<uint32_t>(static_cast<float>(shownWidth) * factor) &&
           height > static_cast<uint32_t>(static_cast<float>(shownHeight) * factor);
}

} // namespace

bool ShrinksBy(uint32_t width, uint32_t height, const CUlResampleDefinition* resample, float factor)
{
    if (!resample)
        return false;
    uint32_t shownWidth = width, shownHeight = height;
    resample->Apply(width, height, shownWidth, shownHeight);
    return ShrinksBy(width, height, shownWidth, shownHeight, factor);
}

const char* GetDebayerQualityName(DebayerQuality quality)
{
    constexpr const char* kNames[] = {"HQ", "SQ", "LQ"};
    return kNames[static_cast<int>(quality)];
}

DebayerQuality ChooseDebayerQuality(uint32_t width, uint32_t height,
                                    const CUlResampleDefinition* resample)
{
    if (ShrinksBy(width, height, resample, 2.5f))
        return DebayerQuality::Low;
    if (ShrinksBy(width, height, resample, 1.5f))
        return DebayerQuality::Standard;
    return DebayerQuality::High;
}

bool IsDemosaicingEnabled()
{
    constexpr uint32_t kDefaultAlgorithm = 3;
    return CUlGlobalSettings::Instance().GetUserSettings().GetUInt(
               "Application.OpenGLBlitter.DeBayerAlgorithm", kDefaultAlgorithm) != 0;
}

BayerPattern ExchangeBayerColumns(BayerPattern pattern)
{
    using enum BayerPattern;
    switch (pattern) {
    case GBRG:
        return BGGR;
    case BGGR:
        return GBRG;
    case RGGB:
        return GRBG;
    case GRBG:
        return RGGB;
    default:
        return pattern;
    }
}

BayerPattern ExchangeBayerRows(BayerPattern pattern)
{
    using enum BayerPattern;
    switch (pattern) {
    case GBRG:
        return RGGB;
    case RGGB:
        return GBRG;
    case BGGR:
        return GRBG;
    case GRBG:
        return BGGR;
    default:
        return pattern;
    }
}

std::vector<CUlString> ChooseDebayerSteps(BayerPattern pattern, DebayerQuality quality,
                                          bool demosaicingEnabled)
{
    const SPatternRecipe* recipe = RecipeOf(pattern);
    if (!recipe || !demosaicingEnabled)
        return {"DeBayerNONE"};
    if (quality == DebayerQuality::High)
        return {recipe->highFirst, recipe->highSecond};
    return {CUlString(GetDebayerQualityName(quality)) + "DeBayer" + GetBayerPatternName(pattern)};
}

std::optional<BayerCellGains> ReadBayerCellGains(const CUlPropertyList& whiteBalance,
                                                 BayerPattern pattern)
{
    const SPatternRecipe* recipe = RecipeOf(pattern);
    if (!recipe)
        return std::nullopt;
    const CUlValue* useClip = whiteBalance.Find("Internal.UseClipBayerWB");
    const bool clip = useClip && useClip->GetBool(false);
    static constexpr const char* kClipKeys[] = {
        "Internal.Clip.BayerWB.Red", "Internal.Clip.BayerWB.Green1", "Internal.Clip.BayerWB.Green2",
        "Internal.Clip.BayerWB.Blue"};
    static constexpr const char* kFormatKeys[] = {
        "Internal.Format.BayerWB.Red", "Internal.Format.BayerWB.Green1",
        "Internal.Format.BayerWB.Green2", "Internal.Format.BayerWB.Blue"};

    std::array<double, 4> bySite{};
    bool anyGain = false;
    for (int site = kRed; site <= kBlue; ++site) {
        const CUlValue* value = whiteBalance.Find(clip ? kClipKeys[site] : kFormatKeys[site]);
        bySite[site] = value ? value->GetDouble(1.0) : 1.0;
        anyGain = anyGain || std::abs(bySite[site] - 1.0) > 1e-9;
    }
    if (!anyGain)
        return std::nullopt;
    BayerCellGains cell{};
    for (int i = 0; i < 4; ++i)
        cell[i] = bySite[recipe->cell[i]];
    return cell;
}

} // namespace Kestrine
