// The resampling kernels, in single precision as the filter tables are built from them.
#include "engine/cpu/engine/FrameWarp.h"

#include <cmath>

namespace Kestrine {
namespace {

// The range is half-open so that a sample midway between two pixels, at offsets -0.5 and 0.5, is
// counted once and not twice.
float BoxFilter(float x)
{
    return x >= -0.5f && x < 0.5f ? 1.0f : 0.0f;
}

float TriangleFilter(float x)
{
    if (x >= -1 && x < 0)
        return x + 1;
    return x >= 0 && x < 1 ? 1 - x : 0.0f;
}

// Computes exp(-2x²) times about sqrt(2/pi). The cut at 1 leaves a small step, as the curve is
// still about 0.108 there.
float GaussianFilter(float x)
{
    return std::fabs(x) < 1 ? std::exp(x * -2.0f * x) * 0.7978846f : 0.0f;
}

// The three terms sum to 1 at the centre and cancel at the edge: 0.42 - 0.5 + 0.08 = 0.
float BlackmanFilter(float x)
{
    return std::fabs(x) < 1
               ? std::cos(3.1415927f * x) * 0.5f + 0.42f + std::cos(6.2831855f * x) * 0.08f
               : 0.0f;
}

// Both halves are 1 at x = 0 and 1 - cubicScale at the edge, so a scale of 1 reaches 0 there and
// 0.92 stops at 0.08.
float HermiteCurve(float x, float cubicScale)
{
    if (x >= -1 && x < 0)
        return (-2 * x - 3) * cubicScale * x * x + 1;
    if (x >= 0 && x < 1)
        return (2 * x - 3) * cubicScale * x * x + 1;
    return 0;
}

float HermiteFilter(float x)
{
    return HermiteCurve(x, 1.0f);
}

float SoftHermiteFilter(float x)
{
    return HermiteCurve(x, 0.92f);
}

/// Cubic convolution with a = -1.
float CubicFilter(float x)
{
    const float a = std::fabs(x);
    if (a < 1)
        return 1 - 2 * a * a + a * a * a;
    if (a < 2)
        return 4 - 8 * a + 5 * a * a - a * a * a;
    return 0;
}

// Passes through the samples: 1 at 0 and 0 at the other whole offsets. Halfway between pixels the
// weights are 0.5625 twice and -0.0625 twice, which sum to 1.
float CatmullRomFilter(float x)
{
    if (x >= -2 && x < -1)
        return 0.5f * (((x + 5) * x + 8) * x + 4);
    if (x >= -1 && x < 0)
        return 0.5f * ((-5 - 3 * x) * x * x + 2);
    if (x >= 0 && x < 1)
        return 0.5f * ((3 * x - 5) * x * x + 2);
    if (x >= 1 && x < 2)
        return 0.5f * (((5 - x) * x - 8) * x + 4);
    return 0;
}

/// Mitchell-Netravali with B = C = 1/3.
float MitchellFilter(float x)
{
    if (x >= -2 && x < -1)
        return 1.7777778f - (-3.3333333f - (2 + 0.38888887f * x) * x) * x;
    if (x >= -1 && x < 0)
        return (-2 - 1.1666666f * x) * x * x + 0.8888889f;
    // Whole offsets don't reproduce the sample exactly: the centre weighs 0.8889 and each
    // neighbour 0.0556, together 1.
    if (x >= 0 && x < 1)
        return (1.1666666f * x - 2) * x * x + 0.8888889f;
    if (x >= 1 && x < 2)
        return ((2 - 0.38888887f * x) * x - 3.3333333f) * x + 1.7777778f;
    return 0;
}

float Lanczos3Filter(float x)
{
    if (std::fabs(x) > 3)
        return 0;
    // The centre is answered apart, since the quotients below would be 0 / 0.
    if (x == 0)
        return 1;
    const float p = 3.1415927f * x, q = 0.33333334f * p;
    return (std::sin(q) / q) * (std::sin(p) / p);
}

struct SFilter
{
    ResampleKernel kernel;
    double radius;
};

// The position is the filter's id, so reordering changes what callers get. Each radius must cover
// the range where its kernel is not zero.
constexpr SFilter kFilters[] = {{BoxFilter, 0.5},    {TriangleFilter, 1},   {GaussianFilter, 1},
                                {BlackmanFilter, 1}, {HermiteFilter, 1},    {SoftHermiteFilter, 1},
                                {CubicFilter, 2},    {CatmullRomFilter, 2}, {MitchellFilter, 2},
                                {Lanczos3Filter, 3}};

} // namespace

// An id past the table, 10 or more, gives the box filter and its radius of 0.5.
ResampleKernel SelectResampleFilter(uint32_t id, double& radius)
{
    const SFilter& filter = id < std::size(kFilters) ? kFilters[id] : kFilters[0];
    radius = filter.radius;
    return filter.kernel;
}

} // namespace Kestrine
