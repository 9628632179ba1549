// An integer rectangle whose right and bottom edges are exclusive. Edges saturate; they never wrap.
#pragma once

#include "engine/foundation/geometry/Rounding.h"
#include "engine/foundation/geometry/Vectors.h"

class CUlString;

/// Which edge CUlRect::Align puts on a point. A code of the other axis counts as Left or Top.
enum class CUlAlignment
{
    Left,
    Right,
    Centre,
    Top,
    Bottom,
    None
};

struct CUlRect
{
    static constexpr CUlRect Invalid() { return {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}; }
    static constexpr CUlRect FromPoints(CUlPoint topLeft, CUlPoint bottomRight)
    {
        return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    }

    bool operator==(const CUlRect&) const = default;

    int32_t Width() const { return SaturateToInt32(int64_t{right} - left); }
    int32_t Height() const { return SaturateToInt32(int64_t{bottom} - top); }
    bool IsEmpty() const { return left >= right || top >= bottom; }

    /// True when something is left. The rectangle holds the result either way.
    bool Intersect(const CUlRect& other);
    /// An empty rectangle becomes `other`; whether `other` is empty is not asked.
    void Union(const CUlRect& other);
    void IncludePoint(int32_t x, int32_t y);

    void Offset(int64_t dx, int64_t dy);
    /// A rectangle that doesn't fit is only ever moved down or right, onto the top or left edge.
    void MoveInside(const CUlRect& bounds);
    void Align(CUlPoint point, CUlAlignment horizontal, CUlAlignment vertical);

    /// About the origin, each edge truncated toward zero.
    void ScaleBy(double factor);
    /// Scales, keeping the shape, and centres.
    void FitInto(const CUlRect& bounds);
    /// To and from a display scaled by 2, or else by 1.5.
    void Upscale(bool byTwo);
    void Downscale(bool byTwo);

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

/// With one value 0, the other.
uint32_t Gcd(uint32_t a, uint32_t b);

/// "16:9" where both terms are below 20, otherwise like "2.39:1" or "1:1.72".
CUlString FormatAspectRatio(const CUlRect& rect);
