// Four doubles with arithmetic per component: R, G, B, A of a colour, or an entry of a parameter
// block.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>

namespace Formulas {

struct Vec
{
    double x = 0, y = 0, z = 0, w = 0;

    Vec() = default;
    // Implicit, so a plain number can stand wherever a Vec is taken, as in `1 - weight`. It fills
    // w too.
    Vec(double all) : x(all), y(all), z(all), w(all) {}
    Vec(double r, double g, double b, double a = 0) : x(r), y(g), z(b), w(a) {}

    double& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
};

/// The vector of f(0) to f(3).
template <class F>
Vec PerChannel(F f)
{
    // C++ leaves the order of these four calls open, so the result for one index must not rest on
    // another having run before.
    return Vec(f(0), f(1), f(2), f(3));
}

inline Vec operator+(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

inline Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

inline Vec operator*(Vec a, Vec b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}

// A Vec made from three numbers has w = 0, so dividing by one leaves an infinity or a NaN in w.
inline Vec operator/(Vec a, Vec b)
{
    return {a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w};
}

inline double Clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

inline Vec Clamp01(Vec v)
{
    return {Clamp01(v.x), Clamp01(v.y), Clamp01(v.z), Clamp01(v.w)};
}

inline Vec Abs(Vec v)
{
    return {std::abs(v.x), std::abs(v.y), std::abs(v.z), std::abs(v.w)};
}

// A NaN in `a` survives and one in `b` is dropped, because std::max returns its first argument
// when the comparison fails. Min behaves alike.
inline Vec Max(Vec a, Vec b)
{
    return PerChannel([&](int i) { return std::max(a[i], b[i]); });
}

inline Vec Min(Vec a, Vec b)
{
    return PerChannel([&](int i) { return std::min(a[i], b[i]); });
}

/// `one` at weight 1, `zero` at weight 0.
inline Vec Mix(Vec weight, Vec one, Vec zero)
{
    return weight * one + (1 - weight) * zero;
}

/// 0 for a base that is not positive.
inline double Pow(double base, double exponent)
{
    return base > 0 ? std::pow(base, exponent) : 0;
}

// Raises the magnitude and puts the sign back: -2 with exponent 2 gives -4. A zero base stays 0
// even with exponent 0, since Pow answers 0 there.
inline Vec SignedPow(Vec base, Vec exponent)
{
    return PerChannel(
        [&](int i) { return std::copysign(Pow(std::abs(base[i]), exponent[i]), base[i]); });
}

inline double Dot3(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline double Min3(Vec v)
{
    return std::min({v.x, v.y, v.z});
}

inline double Max3(Vec v)
{
    return std::max({v.x, v.y, v.z});
}

inline Vec WithAlpha(Vec colour, double alpha)
{
    return {colour.x, colour.y, colour.z, alpha};
}

// Works on the first three components only: w of the input is ignored and w of the result is 0.
struct Matrix
{
    Vec row0, row1, row2;

    Vec operator()(Vec v) const { return {Dot3(row0, v), Dot3(row1, v), Dot3(row2, v)}; }
};

} // namespace Formulas
