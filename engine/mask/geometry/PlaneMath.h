// Vector arithmetic in the plane, for outlines and the editing widget. y points down.
#pragma once

#include "engine/foundation/geometry/Vectors.h"

#include <cmath>

/// Lengths, sizes and parameters that differ by no more than this are equal.
inline constexpr double kGeometryTolerance = 1e-9;

inline double Dot(CUlVector2 a, CUlVector2 b)
{
    return a.x * b.x + a.y * b.y;
}
inline double Cross(CUlVector2 a, CUlVector2 b)
{
    return a.x * b.y - a.y * b.x;
}
inline double SquaredLength(CUlVector2 v)
{
    return Dot(v, v);
}
inline double Length(CUlVector2 v)
{
    return std::sqrt(Dot(v, v));
}
inline CUlVector2 Scaled(CUlVector2 v, CUlVector2 factors)
{
    return {v.x * factors.x, v.y * factors.y};
}

/// A zero vector stays zero.
inline CUlVector2 Unit(CUlVector2 v)
{
    const double length = Length(v);
    return length == 0 ? v : v / length;
}

template <class T>
T Lerp(T from, T to, double t)
{
    return from + (to - from) * t;
}

/// NaN gives 0.
inline double Saturate(double value)
{
    return value > 0 ? (value < 1 ? value : 1) : 0;
}

inline bool AreParallel(CUlVector2 a, CUlVector2 b)
{
    return std::abs(Dot(Unit(a), Unit(b))) > 1 - kGeometryTolerance;
}

/// From the picture into a frame that is turned by the angle with that cosine and sine.
inline CUlVector2 RotateVector(CUlVector2 v, double cosine, double sine)
{
    return {v.x * cosine - v.y * sine, v.y * cosine + v.x * sine};
}

inline CUlVector2 RotateVectorBack(CUlVector2 v, double cosine, double sine)
{
    return RotateVector(v, cosine, -sine);
}

/// Whether a ray from the point toward +x meets the edge. An end counts for one of its two edges.
inline bool RayMeetsEdge(CUlVector2 point, CUlVector2 a, CUlVector2 b)
{
    return (point.y > a.y) != (point.y > b.y) &&
           (point.y - a.y) / (b.y - a.y) * (b.x - a.x) + a.x >= point.x;
}
