// The shader machine's logarithm and power, as rational approximations. For kernel files only.
//
// They divide exactly. A reciprocal estimate differs between processors, and the exponent of the
// perceptual quantiser, 79, would turn its error into two per cent. Exponent bits are moved by
// scaling instead of shifting, because AVX has no wide integer instructions.
#pragma once

#include "engine/cpu/machine/ShaderOps.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {

namespace Lanes {

inline constexpr float kExponentUnit = 0x1p23f; ///< the lowest exponent bit, as a number
inline constexpr float kExponentBias = 127;

KESTRINE_INLINE F32 Quadratic(F32 x, float square, float linear, float constant)
{
    return Mad(Mad(square, x, linear), x, constant);
}

KESTRINE_INLINE F32 Log2(F32 a)
{
    constexpr float kSmallestNormal = 0x1p-126f;
    constexpr int32_t kExponentBits = 0x7F800000, kBitsOfOne = 0x3F800000;
    constexpr float kLog2OfE = 1.44269502f;

    const auto bits = BitCast<Like<int32_t, F32>>(Max(a, kSmallestNormal));
    const F32 exponent =
        Mad(Convert<float>(bits & kExponentBits), 1 / kExponentUnit, -kExponentBias);
    const F32 mantissa = BitCast<F32>((bits & ~kExponentBits) | kBitsOfOne);

    const F32 half = (mantissa - 1.0f) / (mantissa + 1.0f);
    const F32 z = half + half;
    const F32 w = z * z;
    const F32 rest = w * Quadratic(w, -0.789580286f, 16.3866653f, -64.1409988f) /
                     Quadratic(w, -35.6722794f, 312.093781f, -769.691956f) * z;
    return Mad(rest, kLog2OfE, Mad(z, kLog2OfE, exponent));
}

KESTRINE_INLINE F32 Exp2(F32 exponent)
{
    constexpr float kLimit = 127.499992f;
    const F32 y = Max(Min(exponent, kLimit), -kLimit);
    const F32 rounded = y + 0.5f;
    const F32 whole = Truncate(rounded) - Ge(F32{}, rounded);
    const F32 scale = BitCast<F32>(TruncateToInt((whole + kExponentBias) * kExponentUnit));

    const F32 f = y - whole;
    const F32 g = f * f;
    const F32 p = f * Quadratic(g, 0.0230933484f, 20.2020664f, 1513.90686f);
    const F32 half = p / (Mad(233.184204f, g, 4368.21143f) - p);
    const F32 r = half + half;
    return kHasAvx2 ? Mad(r, scale, scale) : (r + 1.0f) * scale;
}

KESTRINE_INLINE F32 Pow(F32 base, F32 exponent)
{
    const F32 power = Exp2(Log2(base) * exponent);
    return base > 0.0f ? power : F32{};
}

} // namespace Lanes

/// -126 for anything that is not a positive normal number.
inline constexpr PerComponent<Lanes::Log2> Log2;
/// 0 for a base that is not positive, whatever the exponent; at most 2^127.5.
inline constexpr PerComponent<Lanes::Pow> Pow;

namespace Pixels {

KESTRINE_SHARED Color Log2Rgb(const Color& a)
{
    return {Log2(a.x), Log2(a.y), Log2(a.z), a.w};
}

KESTRINE_SHARED Color PowRgb(const Color& base, const Color& exponent)
{
    // All logarithms first: three short chains overlap better than three long ones.
    const Color y = Color{Log2(base.x), Log2(base.y), Log2(base.z)} * exponent;
    const Color power = {Lanes::Exp2(y.x), Lanes::Exp2(y.y), Lanes::Exp2(y.z)};
    return {base.x > 0.0f ? power.x : F32{}, base.y > 0.0f ? power.y : F32{},
            base.z > 0.0f ? power.z : F32{}, base.w};
}

KESTRINE_INLINE Color SignedPowRgb(const Color& base, const Color& exponent)
{
    return WithAlpha(PowRgb(Abs(base), exponent) * Select(base, -1.0f, 1.0f), base);
}

} // namespace Pixels

// What steps use for colours. Alpha passes through.
inline constexpr PerPixel<Pixels::Log2Rgb> Log2Rgb;
inline constexpr PerPixel<Pixels::PowRgb> PowRgb;
/// The power of the magnitude, with the base's sign.
inline constexpr PerPixel<Pixels::SignedPowRgb> SignedPowRgb;

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
