// The row kernels that compute new values for samples where they lie.
#pragma once

#include "engine/framebuffer/fast/kernels/RecipeKernel.h"

namespace Kestrine {

/// Rows give the colours; columns multiply the three source planes and 1.
struct SPlaneMatrixConstants
{
    float rows[3][4];
};

struct SPixelMatrixConstants
{
    /// What each source lane adds to the destination lanes; the alpha lane's column is the offset.
    float columns[4][4];
    int32_t isAlpha[4]; ///< All bits set in the destination's alpha lane.
};

/// What the range kernels fold pixels into: each vector holds one value for each lane.
struct SStatisticsBlock
{
    float minima[10][4];
    float maxima[10][4];
};

struct SValueKernels
{
    SimdBuild build;

    /// By the alpha lane of the source.
    RecipeKernel ApplyColorMatrixF32x4[4];
    /// These four go from three planes to three, or to two.
    RecipeKernel ApplyColorMatrixF32, ApplyColorMatrixTwoRowsF32;
    RecipeKernel ConvertRGBToHLSF32, ConvertRGBToHSF32;
    RecipeKernel ConvertYCCKToRGBAF32x4;

    /// These take SPatternConstants. The bounds for halves are floats.
    SKernelsBySize Clamp;
    RecipeKernel ClampF16x4; ///< Null without F16C.
    RecipeKernel InvertBits, InvertF32, MaskedSet, FillPattern;
    RecipeKernel PowerF32x4;

    /// These take the width, as uint32_t. The second is null without F16C.
    RecipeKernel RangeF32, RangeF16;
};

KESTRINE_KERNEL_TABLE(SValueKernels, ValueKernels)

} // namespace Kestrine
