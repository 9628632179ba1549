#include "engine/framebuffer/simple/ClipLine.h"

#include <cstdlib>

namespace {

enum Outcode : unsigned
{
    kLeft = 1,
    kRight = 2,
    kAbove = 4,
    kBelow = 8,
};

/// a * b / c to the nearest, halves away from zero. The arguments are differences of 32-bit values.
int64_t MulDiv(int64_t a, int64_t b, int64_t c)
{
    const auto magnitude = [](int64_t value) { return static_cast<uint64_t>(std::abs(value)); };
    const auto quotient =
        static_cast<int64_t>((magnitude(a) * magnitude(b) + magnitude(c) / 2) / magnitude(c));
    return ((a < 0) != (b < 0)) != (c < 0) ? -quotient : quotient;
}

/// The v of the line through (u1, v1) and (u2, v2) at u.
int32_t CrossingAt(int64_t u, int64_t u1, int64_t v1, int64_t u2, int64_t v2)
{
    return static_cast<int32_t>(v1 + MulDiv(v2 - v1, u - u1, u2 - u1));
}

} // namespace

bool ClipLine(CUlPoint& first, CUlPoint& second, int32_t xMin, int32_t yMin, int32_t xMax,
              int32_t yMax)
{
    if (xMin > xMax || yMin > yMax)
        return false;
    const auto outcode = [&](CUlPoint p) {
        return (p.x < xMin ? kLeft : 0u) | (p.x > xMax ? kRight : 0u) | (p.y < yMin ? kAbove : 0u) |
               (p.y > yMax ? kBelow : 0u);
    };
    for (;;) {
        const unsigned firstCode = outcode(first);
        const unsigned secondCode = outcode(second);
        if ((firstCode | secondCode) == 0)
            return true;
        if ((firstCode & secondCode) != 0)
            return false;

        const unsigned code = firstCode != 0 ? firstCode : secondCode;
        CUlPoint& outside = firstCode != 0 ? first : second;
        if (code & (kLeft | kRight)) {
            const int32_t x = code & kLeft ? xMin : xMax;
            outside = {x, CrossingAt(x, first.x, first.y, second.x, second.y)};
        } else {
            const int32_t y = code & kAbove ? yMin : yMax;
            outside = {CrossingAt(y, first.y, first.x, second.y, second.x), y};
        }
    }
}
