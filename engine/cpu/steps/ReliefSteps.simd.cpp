// Effects that read the 3 x 3 neighbourhood: edge magnitudes, outlines, a crayon drawing, an
// emboss and a lit copper-plate relief.
//
// Rows count downwards here, from the picture's top; the GPU's frames count them upwards, so its
// kernels name the same taps with the opposite dy.
#include "engine/cpu/steps/ColorMath.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

inline constexpr auto kCrossTaps =
    Constants(Xyzw(0, 1, -1, 1), Xyzw(-1, 0, -1, -1), Xyzw(0, -1, 1, -1), Xyzw(1, 0, 1, 1));
inline constexpr float kLeastEdge = 1e-8f;

/// The squared Sobel gradient of each component.
KESTRINE_INLINE Color SobelSquared(const Block& b)
{
    const Color corners = b.Source(1, 1) - b.Source(-1, -1);
    const Color gx =
        corners + (b.Source(1, -1) - b.Source(-1, 1)) + 2.0f * (b.Source(1, 0) - b.Source(-1, 0));
    const Color gy =
        corners + (b.Source(-1, 1) - b.Source(1, -1)) + 2.0f * (b.Source(0, 1) - b.Source(0, -1));
    return Mad(gy, gy, gx * gx);
}

/// The root of a sum of squares that is kept above 0, limited to 1.
KESTRINE_INLINE F32 EdgeStrength(F32 squared)
{
    const F32 s = Max(squared, kLeastEdge);
    return Clamp01(s * Rsq(s));
}

struct SobelOperator : Step
{
    static constexpr SStepInfo kInfo = {.name = "fxSobelOperator", .reach = 1};
    static constexpr auto kConstants = kCrossTaps;

    Color Shade(const Block& b) const
    {
        const Color m = SobelSquared(b);
        // 1 / rsq rather than a root, so that no edge gives 0 and not NaN.
        return WithAlpha(Rcp(Rsq(m)), b.Source());
    }
};

struct CrayonDrawing : Step
{
    static constexpr SStepInfo kInfo = {.name = "fxCrayonDrawing", .reach = 1};
    static constexpr auto kConstants = Constants(kCrossTaps, kLeastEdge);
    Color weights = Uniform("desatCoeffs");

    Color Shade(const Block& b) const
    {
        const F32 e = EdgeStrength(Dot3(SobelSquared(b), weights));
        return WithAlpha(ToColor(1.0f - e), b.Source());
    }
};

/// Blackens edges stronger than 1 / `lineWidth`.
struct Outline : Step
{
    static constexpr SStepInfo kInfo = {.name = "fxOutline", .reach = 1};
    static constexpr auto kConstants =
        Constants(Xyzw(-1, -1, 0, 1), Xyzw(0, -1, 0, 1), Xyzw(1, -1, 0, 1), kLeastEdge);
    Color lineWidth = Uniform("lineWidth");

    Color Shade(const Block& b) const
    {
        const Color m = SobelSquared(b);
        const F32 e = EdgeStrength(Clamp01(m.x + m.y + m.z));
        const F32 keep = 1.0f - Floor(e * lineWidth.x);
        const Color c = b.Source();
        return WithAlpha(keep * c, c);
    }
};

struct Emboss : Step
{
    static constexpr SStepInfo kInfo = {.name = "fxEmboss", .reach = 1};
    static constexpr auto kConstants = Constants(Xyzw(0, 1, -1, 0), 1.5);
    Color level = Uniform("embossLevel");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const Color v = Mad(b.Source(-1, 0), 1.5f, Mad(b.Source(0, 1), 1.5f, -3.0f * c));
        return WithAlpha(ToColor(Dot3(v, level) + 1.0f / 3), c);
    }
};

/// The picture as a height field of `embossLevel`-weighted brightness, lit from the front and
/// seen from slightly above.
struct Copperplate : Step
{
    static constexpr SStepInfo kInfo = {.name = "fxCopperplate", .reach = 1};
    static constexpr SStepConstant kEye = Xyz(0.35777, 0.2683, 0.8944);
    static constexpr auto kConstants = Constants(Xyzw(1, 0, -1, 0), Xyzw(0, -1, 0, 1), Xy(1, 0),
                                                 Xy(0, 1), Xyz(0, 0, 1), Xyz(0, 0, -1), kEye);
    Color exponent = Uniform("exponent");
    Color ambient = Uniform("ambient");
    Color diffuse = Uniform("diffuse");
    Color specular = Uniform("specular");
    Color level = Uniform("embossLevel");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const F32 dx = Dot3(b.Source(1, 0), level) - Dot3(b.Source(-1, 0), level);
        const F32 dy = Dot3(b.Source(0, -1), level) - Dot3(b.Source(0, 1), level);
        const Color n = Color{-dx, -dy, Mov(1.0f), F32{}};
        const Color unit = n * Rsq(Dot3(n, n));
        const Color base = diffuse * Dot3(c, level);
        const Color lit = Mad(base, ambient, base);
        const Color reflected = Mad(2.0f * unit.z, unit, Xyzw(0, 0, -1, 0));
        const F32 highlight = Pow(Clamp01(Dot3(kEye, reflected)), exponent.x);
        return WithAlpha(Mad(highlight, specular, lit), c);
    }
};

} // namespace

KESTRINE_STEP_FAMILY(ReliefSteps, SobelOperator, CrayonDrawing, Outline, Emboss, Copperplate);

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
