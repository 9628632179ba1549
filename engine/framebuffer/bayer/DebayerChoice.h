// What a debayer runs for a mosaic: the quality that the size on screen calls for, the shader
// steps of that quality and pattern, and the white-balance gain of each photosite. Shared by the
// debayer of complex and of fast frame buffers.
#pragma once

#include "engine/foundation/text/CUlString.h"
#include "engine/framebuffer/CUlFrameBuffer.h"

#include <array>
#include <optional>
#include <vector>

struct CUlResampleDefinition;

namespace Kestrine {

enum class DebayerQuality
{
    High,
    Standard,
    Low,
};

/// "HQ", "SQ" or "LQ".
const char* GetDebayerQualityName(DebayerQuality quality);

/// Whether the shown size is smaller than the frame's by more than `factor` in both directions.
bool ShrinksBy(uint32_t width, uint32_t height, const CUlResampleDefinition* resample,
               float factor);

/// "LQ" for a picture shown more than 2.5 times smaller in both directions, "SQ" for more than
/// 1.5 times, else "HQ". Without a resample definition, "HQ".
DebayerQuality ChooseDebayerQuality(uint32_t width, uint32_t height,
                                    const CUlResampleDefinition* resample);

/// The user's "Application.OpenGLBlitter.DeBayerAlgorithm": 0 switches demosaicing off.
bool IsDemosaicingEnabled();

/// The pattern of a mosaic whose columns, or whose rows, are read the other way.
BayerPattern ExchangeBayerColumns(BayerPattern pattern);
BayerPattern ExchangeBayerRows(BayerPattern pattern);

/// The program of one or two steps. With no pattern, or demosaicing off, "DeBayerNONE".
std::vector<CUlString> ChooseDebayerSteps(BayerPattern pattern, DebayerQuality quality,
                                          bool demosaicingEnabled);

/// The gains of the 2 x 2 cell's photosites, in the order of the "gain4" components: first and
/// second of the cell's top row, then of its bottom row.
using BayerCellGains = std::array<double, 4>;

/// The script variables through which the "RAWGain" step reads the gains, in the same order.
inline constexpr std::array<const char*, 4> kBayerGainVariables = {"gain4.x", "gain4.y", "gain4.z",
                                                                   "gain4.w"};

/// From the "Internal.Clip.BayerWB." or "Internal.Format.BayerWB." keys, as
/// "Internal.UseClipBayerWB" chooses; a missing key is a gain of 1. Nothing when every gain is
/// within 1e-9 of 1, or the pattern is none.
std::optional<BayerCellGains> ReadBayerCellGains(const CUlPropertyList& whiteBalance,
                                                 BayerPattern pattern);

} // namespace Kestrine
