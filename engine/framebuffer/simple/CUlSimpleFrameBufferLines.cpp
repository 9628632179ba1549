// Drawing on a simple frame buffer: thin lines and anti-aliased thick ones.
#include "engine/framebuffer/simple/Brush.h"
#include "engine/framebuffer/simple/ClipLine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

void PaintSlantedLine(const Brush& brush, CUlPoint at, CUlPoint to)
{
    const int64_t width = std::abs(to.x - at.x);
    const int64_t height = std::abs(to.y - at.y);
    const bool steep = width <= height;
    const int64_t major = steep ? height : width;
    const int64_t minor = steep ? width : height;
    const int32_t stepX = to.x > at.x ? 1 : -1;
    const int32_t stepY = to.y > at.y ? 1 : -1;

    // The end point is left out, so that a chain of blended lines covers each joint once.
    int64_t error = major / 2;
    for (int64_t i = 0; i < major; ++i) {
        brush.PaintPixel(at.x, at.y);
        error += minor;
        const bool sidestep = error > major;
        if (sidestep)
            error -= major;
        at.x += !steep || sidestep ? stepX : 0;
        at.y += steep || sidestep ? stepY : 0;
    }
}

void PaintLine(const Brush& brush, CUlPoint from, CUlPoint to, const CUlRect& area)
{
    if (area.IsEmpty() || !ClipLine(from, to, area.left, area.top, area.right - 1, area.bottom - 1))
        return;
    if (from.x == to.x)
        brush.PaintColumn(from.x, std::min(from.y, to.y), std::abs(to.y - from.y) + 1);
    else if (from.y == to.y)
        brush.PaintRow(std::min(from.x, to.x), from.y, std::abs(to.x - from.x) + 1);
    else
        PaintSlantedLine(brush, from, to);
}

constexpr double kNegligible = 1e-9;

/// A segment with round ends whose edge fades out over one pixel.
class Capsule
{
public:
    Capsule(CUlVector2 from, CUlVector2 to, double width)
        : mFrom(from), mDelta{to.x - from.x, to.y - from.y},
          mLengthSquared(mDelta.x * mDelta.x + mDelta.y * mDelta.y),
          mInnerRadius(std::max(width / 2 - 0.5, 0.0)), mOuterRadius(std::max(width / 2 + 0.5, 0.0))
    {}

    bool IsVisible() const
    {
        return mOuterRadius * mOuterRadius > kNegligible &&
               std::isfinite(mOuterRadius + mLengthSquared);
    }

    /// How far the shape extends from the segment along an axis, at any slope up to 45 degrees.
    double GetReach() const { return mOuterRadius * std::numbers::sqrt2; }

    /// 0 to 256.
    uint32_t GetCoverage(double x, double y) const
    {
        constexpr double kFull = 256;
        const double along = (x - mFrom.x) * mDelta.x + (y - mFrom.y) * mDelta.y;
        const double t =
            mLengthSquared > kNegligible ? std::clamp(along / mLengthSquared, 0.0, 1.0) : 0.0;
        const double dx = mFrom.x + t * mDelta.x - x;
        const double dy = mFrom.y + t * mDelta.y - y;
        const double distanceSquared = dx * dx + dy * dy;
        if (distanceSquared <= mInnerRadius * mInnerRadius)
            return kFull;
        if (!(distanceSquared < mOuterRadius * mOuterRadius))
            return 0;
        const double coverage = (mOuterRadius - std::sqrt(distanceSquared)) * kFull;
        return static_cast<uint32_t>(std::clamp(coverage, 0.0, kFull));
    }

private:
    CUlVector2 mFrom;
    CUlVector2 mDelta;
    double mLengthSquared;
    double mInnerRadius;
    double mOuterRadius;
};

struct PixelRange
{
    int32_t begin;
    int32_t end;
};

/// The pixels of `limits` that `low`..`high` touches.
PixelRange Touching(double low, double high, PixelRange limits)
{
    const auto limited = [&](double value) {
        return static_cast<int32_t>(std::fmin(std::fmax(value, limits.begin), limits.end));
    };
    return {limited(std::floor(low)), limited(std::ceil(high) + 1)};
}

} // namespace

void CUlSimpleFrameBuffer::DrawLine(CUlPoint from, CUlPoint to, uint32_t color, const CUlRect* clip)
{
    PaintLine(Brush(*this, color, Brush::Mode::Set), from, to, GetDrawableArea(clip));
}

void CUlSimpleFrameBuffer::BlendLine(CUlPoint from, CUlPoint to, uint32_t color,
                                     const CUlRect* clip)
{
    PaintLine(Brush(*this, color, Brush::Mode::Blend), from, to, GetDrawableArea(clip));
}

void CUlSimpleFrameBuffer::DrawThickLine(CUlVector2 from, CUlVector2 to, double width,
                                         uint32_t color, const CUlRect* clip)
{
    const CUlRect area = GetDrawableArea(clip);
    const Capsule capsule(from, to, width);
    if (area.IsEmpty() || !capsule.IsVisible())
        return;

    // From here on x is the axis along which the segment runs furthest.
    PixelRange majorLimits{area.left, area.right};
    PixelRange minorLimits{area.top, area.bottom};
    const bool steep = std::abs(to.y - from.y) > std::abs(to.x - from.x);
    if (steep) {
        std::swap(from.x, from.y);
        std::swap(to.x, to.y);
        std::swap(majorLimits, minorLimits);
    }

    const Brush brush(*this, color, Brush::Mode::Blend);
    const double reach = capsule.GetReach();
    const double run = to.x - from.x;
    const double slope = std::abs(run) > kNegligible ? (to.y - from.y) / run : 0.0;
    const PixelRange majors =
        Touching(std::min(from.x, to.x) - reach, std::max(from.x, to.x) + reach, majorLimits);
    for (int32_t major = majors.begin; major < majors.end; ++major) {
        const double centre = from.y + (major - from.x) * slope;
        const PixelRange minors = Touching(centre - reach, centre + reach, minorLimits);
        for (int32_t minor = minors.begin; minor < minors.end; ++minor) {
            const int32_t x = steep ? minor : major;
            const int32_t y = steep ? major : minor;
            brush.BlendCovered(x, y, capsule.GetCoverage(x, y));
        }
    }
}
