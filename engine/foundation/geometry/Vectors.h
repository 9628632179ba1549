// Points, sizes and three-component vectors.
#pragma once

#include <array>
#include <cstdint>

/// A point or a size: x then y, width then height.
template <class T>
struct CUlPair
{
    bool operator==(const CUlPair&) const = default;
    CUlPair operator+(CUlPair other) const { return {x + other.x, y + other.y}; }
    CUlPair operator-(CUlPair other) const { return {x - other.x, y - other.y}; }
    CUlPair operator-() const { return {-x, -y}; }
    CUlPair operator*(T factor) const { return {x * factor, y * factor}; }
    CUlPair operator/(T divisor) const { return {x / divisor, y / divisor}; }

    T x{};
    T y{};
};

using CUlPoint = CUlPair<int32_t>;
using CUlVector2 = CUlPair<double>;
using CUlVector3 = std::array<double, 3>;

CUlVector3 CrossProduct(const CUlVector3& a, const CUlVector3& b);
void DivideVector(CUlVector3& v, double divisor);
inline void CopyVector(const CUlVector3& source, CUlVector3& destination)
{
    destination = source;
}

/// Answers the length that the vector had. A zero vector stays as it is.
double NormalizeVector(CUlVector3& v);
