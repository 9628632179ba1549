// Convolutions, and the steps that go by a pixel's position.
#include "engine/cpu/steps/Ranges.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

struct Convolve : BoxFilter
{
    static constexpr SStepInfo kInfo = {.name = "Convolve", .reach = 1};
    static constexpr auto kConstants = kBoxOffsets;

    Color Shade(const Block& b) const { return Apply(b, 0); }
};

template <Axis kAxis>
struct ConvolveAlong : Step
{
    static constexpr SStepInfo kInfo = {
        .name = kAxis == Axis::Horizontal ? "ConvolveH" : "ConvolveV", .reach = 4};
    static constexpr auto kConstants = kNineTapOffsets;
    LineFilter<4> filter{*this};

    Color Shade(const Block& b) const { return filter.template Apply<kAxis>(b); }
};

/// The second pass of a blur. The range is judged on the unblurred picture.
struct BlurInRange : ConvolveAlong<Axis::Vertical>
{
    static constexpr SStepInfo kInfo = {
        .name = "GaussianBlur(Range)", .reach = 4, .readsSecond = true};
    static constexpr auto kConstants = Constants(kBoxOffsets, kNineTapOffsets, kToHlsConstants);
    HlsRange range{*this};
    BoxFilter rangeBlur{*this, "invSumRange"};

    Color Shade(const Block& b) const
    {
        const F32 weight = range.Weigh(rangeBlur.Apply(b, 1));
        return Lerp(weight, ConvolveAlong::Shade(b), b.Second());
    }
};

/// Blacks out what lies left of one slanted edge and right of another. In each uniform, y is for
/// the left edge and z for the right.
struct FloatingWindow : Step
{
    static constexpr SStepInfo kInfo = {"FloatingWindow"};
    Color atBottom = Uniform("windowYW");
    Color atTop = Uniform("windowXZ");
    Color slopes = Uniform("rcpHeightAA"); ///< x is 1 / height

    Color Shade(const Block& b) const
    {
        const Color edges = Lerp(b.Y() * slopes.x, atBottom, atTop);
        const Color past = Clamp01((b.X() - edges) * slopes);
        const Color c = b.Source();
        return WithAlpha(c * Clamp01(past.y - past.z), c);
    }
};

/// The red and pink chequers that stand in for a missing texture.
struct BadTexture : Step
{
    static constexpr SStepInfo kInfo = {"ULVARA.BadTexture"};
    static constexpr float kCellsPerPixel = 1.0f / 32, kRampsPerPixel = 1.0f / 64;
    static constexpr auto kConstants = Constants(kCellsPerPixel, kRampsPerPixel);

    Color Shade(const Block& b) const
    {
        const Color position = Color{b.X(), b.Y()};
        const Color parity = 2.0f * Fract(Floor(position * kCellsPerPixel) * 0.5f);
        const Color ramp = Fract(position * kRampsPerPixel);
        const F32 pink = Abs(parity.x - parity.y) * (ramp.x + ramp.y);
        return {Mov(1.0f), pink, pink, Mov(1.0f)};
    }
};

} // namespace

KESTRINE_STEP_FAMILY(SpatialSteps, Convolve, ConvolveAlong<Axis::Horizontal>,
                     ConvolveAlong<Axis::Vertical>, BlurInRange, FloatingWindow, BadTexture);

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
