// The shader machine's arithmetic, as functors. The table of operations is made from them, and the
// steps' formulas call them inline. For kernel files only.
//
// The builds differ in their last bits: AVX2 fuses multiply-adds, and SSE2 runs rounding down.
#pragma once

#include "engine/cpu/machine/ShaderColor.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {

namespace Lanes {

KESTRINE_INLINE F32 Mov(F32 a)
{
    return a;
}

KESTRINE_INLINE F32 Neg(F32 a)
{
    return -a;
}

KESTRINE_INLINE F32 Clamp01(F32 a)
{
    return Clamp(a, F32{}, Splat<F32>(1));
}

KESTRINE_INLINE F32 Add(F32 a, F32 b)
{
    return a + b;
}

KESTRINE_INLINE F32 Sub(F32 a, F32 b)
{
    return a - b;
}

KESTRINE_INLINE F32 Mul(F32 a, F32 b)
{
    return a * b;
}

KESTRINE_INLINE F32 RoundDown(F32 a)
{
    if constexpr (kHasSse41)
        return Floor(a);
    else
        return Convert<float>(RoundToInt(a));
}

KESTRINE_INLINE F32 Fract(F32 a)
{
    return a - RoundDown(a);
}

KESTRINE_INLINE F32 Truncate(F32 a)
{
    return Convert<float>(TruncateToInt(a));
}

KESTRINE_INLINE F32 Lerp(F32 weight, F32 one, F32 zero)
{
    return MulAdd(1.0f - weight, zero, weight * one);
}

KESTRINE_INLINE F32 Select(F32 test, F32 negative, F32 otherwise)
{
    return test >= 0.0f ? otherwise : negative;
}

KESTRINE_INLINE F32 Ge(F32 a, F32 b)
{
    return a < b ? F32{} : Splat<F32>(1);
}

KESTRINE_INLINE F32 Lt(F32 a, F32 b)
{
    return a < b ? Splat<F32>(1) : F32{};
}

KESTRINE_INLINE F32 Rcp(F32 a)
{
    return 1.0f / a;
}

KESTRINE_INLINE F32 Rsq(F32 a)
{
    return 1.0f / Sqrt(a);
}

} // namespace Lanes

/// Gives a Color if any operand has components, and an F32 otherwise.
template <auto kOnLanes>
struct PerComponent
{
    template <class... Operands>
    KESTRINE_INLINE auto operator()(const Operands&... operands) const
    {
        if constexpr ((kHasComponents<Operands> || ...))
            return Color{kOnLanes(Component<0>(operands)...), kOnLanes(Component<1>(operands)...),
                         kOnLanes(Component<2>(operands)...), kOnLanes(Component<3>(operands)...)};
        else
            return kOnLanes(Component<0>(operands)...);
    }
};

inline constexpr PerComponent<Lanes::Mov> Mov;
inline constexpr PerComponent<KESTRINE_SIMD_BUILD::Abs<F32>> Abs;
inline constexpr PerComponent<Lanes::Neg> Neg;
/// NaN gives 0.
inline constexpr PerComponent<Lanes::Clamp01> Clamp01;
inline constexpr PerComponent<Lanes::Add> Add;
inline constexpr PerComponent<Lanes::Sub> Sub;
inline constexpr PerComponent<Lanes::Mul> Mul;
/// Both give their second operand if either is NaN.
inline constexpr PerComponent<KESTRINE_SIMD_BUILD::Max<F32>> Max;
inline constexpr PerComponent<KESTRINE_SIMD_BUILD::Min<F32>> Min;
/// With SSE2, only for magnitudes below 2^31.
inline constexpr PerComponent<Lanes::RoundDown> Floor;
inline constexpr PerComponent<Lanes::Fract> Fract;
/// a * b + c.
inline constexpr PerComponent<MulAdd<F32>> Mad;
/// weight * one + (1 - weight) * zero.
inline constexpr PerComponent<Lanes::Lerp> Lerp;
/// The second operand where the first is negative or NaN, else the third; -0 is not negative.
inline constexpr PerComponent<Lanes::Select> Select;
/// 1 or 0. With a NaN, Ge holds and Lt does not.
inline constexpr PerComponent<Lanes::Ge> Ge;
inline constexpr PerComponent<Lanes::Lt> Lt;
inline constexpr PerComponent<Lanes::Rcp> Rcp;
inline constexpr PerComponent<Lanes::Rsq> Rsq;

template <class A, class B>
requires(kHasComponents<A> || kHasComponents<B>) KESTRINE_INLINE Color operator+(const A& a,
                                                                                 const B& b)
{
    return Add(a, b);
}

template <class A, class B>
requires(kHasComponents<A> || kHasComponents<B>) KESTRINE_INLINE Color operator-(const A& a,
                                                                                 const B& b)
{
    return Sub(a, b);
}

template <class A, class B>
requires(kHasComponents<A> || kHasComponents<B>) KESTRINE_INLINE Color operator*(const A& a,
                                                                                 const B& b)
{
    return Mul(a, b);
}

namespace Pixels {

// The sums are formed in the order of each build's own dot-product instructions.

KESTRINE_INLINE F32 Dot3(const Color& a, const Color& b)
{
    const Color p = a * b;
    return kHasSse41 ? (p.x + p.y) + p.z : p.y + (p.z + p.x);
}

KESTRINE_INLINE F32 Dot4(const Color& a, const Color& b)
{
    const Color p = a * b;
    return (p.x + p.y) + (p.z + p.w);
}

KESTRINE_INLINE F32 Dot3H(const Color& a, const Color& b)
{
    const Color p = a * b;
    return kHasSse41 ? (p.x + p.y) + (p.z + b.w) : Dot3(a, b) + b.w;
}

KESTRINE_INLINE Color Cross(const Color& a, const Color& b)
{
    return Color{a.y, a.z, a.x, a.x} * Color{b.z, b.x, b.y, b.x} -
           Color{a.z, a.x, a.y, a.x} * Color{b.y, b.z, b.x, b.x};
}

} // namespace Pixels

template <auto kOnColors>
struct PerPixel
{
    template <class... Operands>
    KESTRINE_INLINE auto operator()(const Operands&... operands) const
    {
        return kOnColors(ToColor(operands)...);
    }
};

inline constexpr PerPixel<Pixels::Dot3> Dot3;
inline constexpr PerPixel<Pixels::Dot4> Dot4;
/// Dot3 plus the second operand's w.
inline constexpr PerPixel<Pixels::Dot3H> Dot3H;
inline constexpr PerPixel<Pixels::Cross> Cross;

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
