// Small masks for the tests, and ways to look at them.
#pragma once

#include "engine/foundation/xml/CUlXMLFile.h"
#include "engine/mask/geometry/PlaneMath.h"
#include "engine/mask/model/CPointPair.h"

#include <gtest/gtest.h>

namespace Kestrine {

inline constexpr SEditFlags kEveryPoint{.selectedOnly = false, .offKey = true};
inline constexpr SEditFlags kSelection{.selectedOnly = true, .offKey = true};

/// Corners with a linear falloff; with `outer`, feathered to those places.
inline void AddPolygon(CContour& contour, const std::vector<CUlVector2>& inner,
                       const std::vector<CUlVector2>& outer = {})
{
    for (size_t i = 0; i < inner.size(); ++i) {
        CPointPair point(inner[i], contour.GetTime());
        point.mDetached = !outer.empty();
        point.mOuter.position = (outer.empty() ? inner : outer)[i];
        point.mFalloffExponent = 0;
        point.SetKeys(contour.GetTime());
        contour.AppendPoint(point);
    }
    contour.UpdateWidgetPosition(true);
}

inline std::vector<float> Rasterise(CUlShadingMask& mask, int width, int height,
                                    float background = 0)
{
    std::vector<float> plane(width * height, background);
    mask.PrepareRasterization({0, 0, width, height}, false);
    for (int y = 0; y < height; ++y)
        mask.RasterizeRow(y, 0, width, width, y, plane.data(), false);
    return plane;
}

/// Where an engine samples pixel (x, y) of the frame: the device's kernel takes the pixel's centre
/// and moves the vertices by (0.11, 0.17), and the CPU engine samples the same place.
inline constexpr double kFrameSampleX = 0.5 - 0.11, kFrameSampleY = 0.5 - 0.17;

/// The coverage of a frame of this size when the mask is drawn in its pixels.
inline std::vector<float> RasteriseForFrame(CUlShadingMask& mask, int width, int height)
{
    std::vector<float> plane(width * height, 0.0f);
    mask.PrepareRasterization({0, 0, width, height}, false);
    for (int y = 0; y < height; ++y)
        mask.RasterizeRow(y + kFrameSampleY, kFrameSampleX, width + kFrameSampleX, width, y,
                          plane.data(), false);
    return plane;
}

inline std::string TextOf(const CUlShadingMask& mask, bool animated = true)
{
    CUlString text = "<Mask>\n";
    mask.WriteXMLBody(text, 0, animated);
    return std::string(text.View()) + "</Mask>\n";
}

/// A reader that stands on the document's root.
inline CUlXMLFile Opened(const CUlString& text)
{
    CUlXMLFile xml;
    bool isEnd = false;
    xml.Open(text, false);
    xml.NextTag(isEnd);
    return xml;
}

inline testing::AssertionResult IsAt(CUlVector2 got, CUlVector2 wanted, double tolerance = 1e-6)
{
    if (Length(got - wanted) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << fmt::format("({}, {}) is not ({}, {})", got.x, got.y, wanted.x, wanted.y);
}

} // namespace Kestrine
