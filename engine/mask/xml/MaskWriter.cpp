#include "engine/foundation/xml/XMLQuotes.h"
#include "engine/foundation/xml/XMLWriting.h"
#include "engine/mask/xml/PointElements.h"

#include <fmt/format.h>

namespace Kestrine {
namespace {

void WriteTracks(CUlXMLWriter& xml, const CPointPair& point)
{
    for (const SPointElement& element : kPointElements) {
        const CUlAnimation* track = &point.mTracks[element.track];
        xml.Value(element.name, element.IsPair()
                                    ? CUlAnimation::CurvesToString(std::array{track, track + 1})
                                    : track->ToString());
    }
}

/// Each value as a curve of one key, with six significant digits.
void WriteCurrentValues(CUlXMLWriter& xml, const CPointPair& point)
{
    const auto values = point.GetValues();
    for (const SPointElement& element : kPointElements) {
        const double value = values[element.track];
        std::string curve;
        if (element.IsPair())
            curve = fmt::format("catmull-rom,value:{:g},{:g}@0", value, values[element.track + 1]);
        else if (element.track < CPointPair::kDetached)
            curve = fmt::format("catmull-rom,value:{:g}@0", value);
        else
            curve = fmt::format("linear,value:{:g}@0", value);

        // Stored files have this one value without quotes.
        if (element.track == CPointPair::kDetached)
            xml.GetText() +=
                fmt::format("{0:{1}}<{2}>{3}</{2}>\n", "", xml.GetIndent(), element.name, curve);
        else
            xml.Value(element.name, CUlString(curve));
    }
}

void WritePoints(CUlXMLWriter& xml, const std::vector<CPointPair>& points, bool animated)
{
    for (const CPointPair& point : points) {
        const bool hasKeys = point.mTracks.Lead().GetKeyCount() > 0;
        xml.Element("point",
                    [&] { (animated && hasKeys ? WriteTracks : WriteCurrentValues)(xml, point); });
    }
}

} // namespace

void CContour::WriteXML(CUlXMLWriter& xml, bool animated) const
{
    xml.Element("contour", [&] {
        xml.Value("positive", mPositive);
        if (!animated)
            return WritePoints(xml, GetPoints(), false);
        for (const SPointSet& set : mSets) {
            // The format has no place for the first set's start, which reads back as 0.
            if (&set != &mSets.front())
                xml.Value("nextset", set.startTime);
            WritePoints(xml, set.points, true);
        }
    });
}

void CUlShadingMask::WriteXML(CUlString& out, uint32_t indent) const
{
    if (!IsEmpty())
        CUlXMLWriter(out, indent).Element("Mask", [&] { WriteXMLBody(out, indent, true); });
}

void CUlShadingMask::WriteXMLBody(CUlString& out, uint32_t indent, bool animated) const
{
    CUlXMLWriter xml(out, indent + kXMLIndentStep);
    xml.Value("name", EscapeXMLQuotes(mData->mName));
    if (mShape == EMaskShape::Parametric) {
        xml.Value("midpoint", mParameters.midpoint);
        xml.Value("roundness", mParameters.roundness);
        xml.Value("feather", mParameters.feather);
        return;
    }
    xml.Value("activecontour", mData->mActiveContour);
    xml.Value("width", mWidth);
    xml.Value("height", mHeight);
    for (const auto& contour : mData->mContours)
        contour->WriteXML(xml, animated);
}

} // namespace Kestrine
