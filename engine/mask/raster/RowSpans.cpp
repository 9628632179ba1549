// Where a row crosses the feather band. The band between two vertices A and B is a quad, and each
// crossing of it, or of one of its two triangles, is a span.
#include "engine/mask/geometry/PlaneMath.h"
#include "engine/mask/model/CPointPair.h"

namespace Kestrine {
namespace {

using SVertexPair = CContour::SVertexPair;
using EFeatherClass = CContour::EFeatherClass;

/// In diagonals of the mask. A file may give a point its feather anywhere, up to 1e9 away, and the
/// fan of thin quads of so long a band would multiply the outline's vertices and the spans of every
/// row. A band this long already changes the frame by no more than a quarter of its ramp; a longer
/// one is rasterised as this long.
constexpr double kRasterBandReach = 4;

bool OnSameSide(CUlVector2 p, CUlVector2 q, CUlVector2 origin, CUlVector2 through)
{
    return (Cross(p - origin, through - origin) >= 0) == (Cross(q - origin, through - origin) >= 0);
}

EFeatherClass Classify(const SVertexPair& a, const SVertexPair& b)
{
    if (!a.detached || !b.detached)
        return EFeatherClass::Convex;
    const bool fromInnerALeaves = OnSameSide(a.outer, b.inner, a.inner, b.outer);
    const bool fromOuterALeaves = OnSameSide(b.outer, a.inner, b.inner, a.outer);
    if (!fromInnerALeaves)
        return fromOuterALeaves ? EFeatherClass::SplitFromInnerA : EFeatherClass::Convex;
    return fromOuterALeaves && OnSameSide(b.outer, a.outer, b.inner, a.inner)
               ? EFeatherClass::Twisted
               : EFeatherClass::SplitFromOuterA;
}

/// A corner of the quad.
struct SCorner
{
    CUlVector2 position;
    double ramp;
    const SVertexPair& vertex;
};

/// The first two crossings of a row with the edges that it is shown.
struct SCrossings
{
    bool Add(const SCorner& from, const SCorner& to)
    {
        if (count == 2 || (y <= from.position.y) == (y <= to.position.y))
            return false;
        const double s = (y - from.position.y) / (to.position.y - from.position.y);
        found[count++] = {float(Lerp(from.position.x, to.position.x, s)),
                          float(Lerp(from.ramp, to.ramp, s)),
                          float(Lerp(from.vertex.falloffExponent, to.vertex.falloffExponent, s)),
                          float(Lerp(from.vertex.falloffWeight, to.vertex.falloffWeight, s)),
                          from.ramp == 1 && to.ramp == 1};
        return true;
    }

    double y;
    SCrossing found[2] = {};
    int count = 0;
};

/// Calls emit(crossings) once for each piece of the quad.
template <class Emit>
void CrossQuad(const SVertexPair& a, const SVertexPair& b, double y, Emit emit)
{
    const SCorner innerA{a.inner, 1, a}, outerA{a.outer, 0, a}, innerB{b.inner, 1, b},
        outerB{b.outer, 0, b};
    SCrossings crossings{y};
    crossings.Add(innerA, innerB);

    if (b.featherClass == EFeatherClass::Convex) {
        crossings.Add(outerA, outerB);
        if (a.detached)
            crossings.Add(outerA, innerA);
        if (b.detached)
            crossings.Add(outerB, innerB);
    } else if (b.featherClass == EFeatherClass::Twisted) {
        crossings.Add(outerA, outerB);
        crossings.Add(outerB, innerA);
        crossings.Add(outerA, innerB);
    } else {
        // The diagonal runs from the near end's outer corner to the far end's inner one.
        const bool nearIsA = b.featherClass == EFeatherClass::SplitFromOuterA;
        const SCorner& nearOuter = nearIsA ? outerA : outerB;
        const SCorner& farInner = nearIsA ? innerB : innerA;
        crossings.Add(nearOuter, nearIsA ? innerA : innerB);
        crossings.Add(nearOuter, farInner);
        emit(crossings);

        crossings.count = 0;
        crossings.Add(nearOuter, farInner);
        crossings.Add(outerA, outerB);
        crossings.Add(nearIsA ? outerB : outerA, farInner);
    }
    emit(crossings);
}

} // namespace

void CContour::InsertSpan(const SCrossing& left, const SCrossing& right)
{
    const auto place = std::ranges::lower_bound(
        mSpans, right.x, {}, [](const SIntersection& span) { return span.right.x; });
    mSpans.insert(place, {left, right});
}

void CContour::RasterizeRow(double y, double x0, double x1, uint32_t width, uint32_t row,
                            float* buffer, bool collectSpans)
{
    mSpans.clear();
    std::vector<SVertexPair>& outline = BuildRasterOutline();
    if (outline.size() < 3)
        return;

    // The last sample, when a pixel is smaller than a unit of the mask, lies beyond x1 - 1.
    const float lastX = float(x1 - std::min(1.0, (x1 - x0) / std::max(width, 1u)));
    const auto emit = [&](const SCrossings& crossings) {
        if (crossings.count == 0)
            return;
        const SCrossing& first = crossings.found[0];
        const SCrossing& second = crossings.found[crossings.count - 1];
        const SCrossing& left = second.x <= first.x ? second : first;
        const SCrossing& right = second.x <= first.x ? first : second;
        // A crossing of the inner outline counts for the parity wherever it lies.
        if (first.inner || (left.x != right.x && right.x >= float(x0) && left.x <= lastX))
            InsertSpan(left, right);
    };

    const SVertexPair* a = &outline.back();
    for (SVertexPair& b : outline) {
        const bool above = y <= a->inner.y;
        if (above != (y <= a->outer.y) || above != (y <= b.inner.y) || above != (y <= b.outer.y)) {
            if (b.featherClass == EFeatherClass::Unknown)
                b.featherClass = Classify(*a, b);
            CrossQuad(*a, b, y, emit);
        }
        a = &b;
    }
    if (!collectSpans)
        FillRow(x0, x1, width, buffer + size_t{row} * width);
}

void CContour::AppendSpans(std::vector<SIntersection>& table) const
{
    table.insert(table.end(), mSpans.begin(), mSpans.end());
}

void CUlShadingMask::PrepareRasterization(const CUlRect& rect, bool collectSpans)
{
    const uint32_t width = std::max(rect.Width(), 0);
    const uint32_t height = std::max(rect.Height(), 0);
    AdoptRenderSize(width, height);
    for (const auto& contour : mData->mContours)
        contour->PrepareRasterOutline(kRasterBandReach * Length({mWidth, mHeight}));
    if (collectSpans)
        mSpanTable = {
            .rowStarts = std::vector<uint32_t>(height + 1), .width = width, .height = height};
}

void CUlShadingMask::RasterizeRow(double y, double x0, double x1, uint32_t width, uint32_t row,
                                  float* buffer, bool collectSpans)
{
    for (const auto& contour : mData->mContours) {
        contour->RasterizeRow(y, x0, x1, width, row, buffer, collectSpans);
        if (collectSpans)
            contour->AppendSpans(mSpanTable.spans);
    }
    if (!collectSpans)
        return;
    mSpanTable.rowStarts.at(row + 1) = static_cast<uint32_t>(mSpanTable.spans.size());
    if (row == 0) {
        mSpanTable.fromX = x0;
        mSpanTable.toX = x1;
    }
}

} // namespace Kestrine
