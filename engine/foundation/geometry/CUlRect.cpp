/*
 * Moves, scales, joins and describes rectangles whose right and bottom edges lie one past the last
 * pixel. MoveInside, Align and IncludePoint go through Offset, and FitInto gets there by way of
 * Align. The helpers work on one axis at a time in 64 bits, so that differences cannot overflow
 * before Offset brings the edges back to 32 bits.
 */
#include "engine/foundation/geometry/CUlRect.h"

#include "engine/foundation/text/CUlString.h"

#include <algorithm>
#include <numeric>

namespace {

/// How far the span from `low` to `high` must move to lie inside the bounds.
int64_t ShiftInside(int64_t low, int64_t high, int64_t boundsLow, int64_t boundsHigh)
{
    // A smaller span that sticks out at the high end moves back: 90..120 in 0..100 moves by -20. A
    // span that does not fit can only move up, until the low edges meet.
    if (high - low < boundsHigh - boundsLow && high > boundsHigh)
        return boundsHigh - high;
    return std::max<int64_t>(boundsLow - low, 0);
}

int64_t ShiftOnto(int64_t point, int64_t low, int64_t high, CUlAlignment alignment,
                  CUlAlignment highEdge)
{
    if (alignment == CUlAlignment::None)
        return 0;
    // Halving drops the remainder, so an odd extent has its extra pixel on the high side.
    if (alignment == CUlAlignment::Centre)
        return point - (high - low) / 2 - low;
    // The caller names the alignment that means the high edge on its axis; the remaining ones use
    // the low edge.
    return point - (alignment == highEdge ? high : low);
}

} // namespace

bool CUlRect::Intersect(const CUlRect& other)
{
    *this = {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
             std::min(bottom, other.bottom)};
    return !IsEmpty();
}

void CUlRect::Union(const CUlRect& other)
{
    // The edges of an empty rectangle are ignored, so one can start empty and collect others.
    if (IsEmpty())
        *this = other;
    else
        *this = {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                 std::max(bottom, other.bottom)};
}

void CUlRect::IncludePoint(int32_t x, int32_t y)
{
    CUlRect pixel{0, 0, 1, 1};
    pixel.Offset(x, y);
    Union(pixel);
}

// Each edge is limited on its own, so a move past the 32-bit range also shrinks the rectangle.
void CUlRect::Offset(int64_t dx, int64_t dy)
{
    *this = {SaturateToInt32(left + dx), SaturateToInt32(top + dy), SaturateToInt32(right + dx),
             SaturateToInt32(bottom + dy)};
}

void CUlRect::MoveInside(const CUlRect& bounds)
{
    Offset(ShiftInside(left, right, bounds.left, bounds.right),
           ShiftInside(top, bottom, bounds.top, bounds.bottom));
}

void CUlRect::Align(CUlPoint point, CUlAlignment horizontal, CUlAlignment vertical)
{
    Offset(ShiftOnto(point.x, left, right, horizontal, CUlAlignment::Right),
           ShiftOnto(point.y, top, bottom, vertical, CUlAlignment::Bottom));
}

void CUlRect::ScaleBy(double factor)
{
    // Scales about the origin, so the position changes along with the size.
    for (int32_t* edge : {&left, &top, &right, &bottom})
        *edge = TruncateSaturated(*edge * factor);
}

void CUlRect::FitInto(const CUlRect& bounds)
{
    // The smaller factor makes both sides fit: 400 x 300 into 200 x 200 is halved to 200 x 150. An
    // empty rectangle would divide by zero, so it is only centred.
    if (!IsEmpty())
        ScaleBy(std::min(double(bounds.Width()) / Width(), double(bounds.Height()) / Height()));
    const auto middle = [](int64_t a, int64_t b) { return static_cast<int32_t>((a + b) / 2); };
    Align({middle(bounds.left, bounds.right), middle(bounds.top, bounds.bottom)},
          CUlAlignment::Centre, CUlAlignment::Centre);
}

void CUlRect::Upscale(bool byTwo)
{
    ScaleBy(byTwo ? 2.0 : 1.5);
}

void CUlRect::Downscale(bool byTwo)
{
    // Halving rounds the near edges down and the far edges up: 1..5 becomes 0..3. The shift also
    // rounds negative edges down. For the factor 1.5, a near edge of 4 becomes 2 and a far edge of
    // 4 becomes 3.
    const auto scale = [byTwo](int64_t edge, int far) {
        return static_cast<int32_t>(byTwo ? (edge + far) >> 1 : (2 * edge + far) / 3);
    };
    *this = {scale(left, 0), scale(top, 0), scale(right, 1), scale(bottom, 1)};
}

uint32_t Gcd(uint32_t a, uint32_t b)
{
    return std::gcd(a, b);
}

CUlString FormatAspectRatio(const CUlRect& rect)
{
    constexpr uint32_t kLargeTerm = 20;
    const auto width = static_cast<uint32_t>(std::abs(int64_t{rect.right} - rect.left));
    const auto height = static_cast<uint32_t>(std::abs(int64_t{rect.bottom} - rect.top));
    // The divisor of two zero sides is 0, which must not reach the division.
    const uint32_t divisor = std::max(Gcd(width, height), 1u);
    // 1920 x 1080 divides by 120 to 16:9, while 1366 x 768 gives 683:384 and goes on to the
    // decimal form. If one side is 0, the terms are 0 and 1, so the ratio below never divides by
    // zero.
    if (width / divisor < kLargeTerm && height / divisor < kLargeTerm)
        return CUlString::FromUInt(width / divisor) + ":" + CUlString::FromUInt(height / divisor);

    const auto ratio = [](double a, double b) {
        return CUlString::FromDouble(a / b, 2, false, true);
    };
    return width >= height ? ratio(width, height) + ":1" : "1:" + ratio(height, width);
}
