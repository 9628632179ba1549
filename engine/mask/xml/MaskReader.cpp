#include "engine/foundation/text/CUlLocalization.h"
#include "engine/foundation/xml/XMLQuotes.h"
#include "engine/foundation/xml/XMLReading.h"
#include "engine/mask/xml/PointElements.h"

namespace Kestrine {
namespace {

void ReportIncompletePoint(std::unique_ptr<CUlError>& errors)
{
    auto error = std::make_unique<CUlError>(TranslateKeyString(
        "$$$/Errors/IncompleteMaskPointDefinition=Incomplete mask point definition"));
    if (errors)
        errors->AddNested(std::move(error));
    else
        errors = std::move(error);
}

/// Older files have one signed value: its size is the exponent, and its sign picks the weight.
void ReadSignedFalloff(CPointPair& point, const CUlString& text)
{
    CUlAnimation& exponents = point.mTracks[CPointPair::kFalloffExponent];
    exponents.FromString(text);
    for (uint32_t i = 0; i < exponents.GetKeyCount(); ++i) {
        const CUlAnimation::SKey key = exponents.GetKey(i);
        exponents.SetKeyValue(i, std::abs(key.mValue));
        point.mTracks[CPointPair::kFalloffWeight].SetAnimationKey(key.mValue < 0, key.mTime,
                                                                  key.mInterpolate);
    }
}

std::optional<CPointPair> ReadPoint(CUlXMLFile& xml, std::unique_ptr<CUlError>& errors)
{
    CPointPair point({}, 0);
    std::array<bool, CPointPair::kTrackCount> wasRead{};
    bool hasChildren = false;
    ForEachXMLChild(xml, [&] {
        hasChildren = true;
        if (xml.IsTag("falloff"))
            ReadSignedFalloff(point, xml.GetValue());
        for (const SPointElement& element : kPointElements) {
            if (!xml.IsTag(element.name))
                continue;
            CUlAnimation* track = &point.mTracks[element.track];
            wasRead[element.track] =
                element.IsPair()
                    ? CUlAnimation::CurvesFromString(xml.GetValue(), std::array{track, track + 1})
                    : track->FromString(xml.GetValue());
        }
    });

    if (!wasRead[CPointPair::kInner]) {
        if (hasChildren)
            ReportIncompletePoint(errors);
        return std::nullopt;
    }
    if (!wasRead[CPointPair::kOuter])
        std::copy_n(&point.mTracks[CPointPair::kInner], 2, &point.mTracks[CPointPair::kOuter]);
    point.Evaluate(0);
    // A copy, since that sheds the room which the tracks keep for further keys.
    return CPointPair(point);
}

void ReadSetStart(std::vector<CContour::SPointSet>& sets, const CUlString& text)
{
    double start = 0;
    if (!text.ToDouble(start))
        return;
    start = std::max(start, sets.back().startTime + CContour::kSetGap);
    for (CPointPair& point : sets.back().points) {
        // Where all its keys lie in the next set, the point keeps the shape of its first key.
        point.Evaluate(start - CContour::kSetGap);
        point.EndKeysAt(start - CContour::kSetGap);
    }
    sets.push_back({.startTime = start});
}

} // namespace

std::unique_ptr<CContour> CContour::ReadXML(CUlXMLFile& xml, std::unique_ptr<CUlError>& error)
{
    std::unique_ptr<CContour> contour;
    ForEachXMLChild(xml, [&] {
        if (!contour)
            contour = std::make_unique<CContour>();
        if (xml.IsTag("positive")) {
            xml.GetValue().ToBool(contour->mPositive);
        } else if (xml.IsTag("nextset")) {
            ReadSetStart(contour->mSets, xml.GetValue());
        } else if (xml.IsTag("point")) {
            if (std::optional<CPointPair> point = ReadPoint(xml, error))
                contour->mSets.back().points.push_back(std::move(*point));
        }
    });
    if (contour)
        contour->Reselect();
    return contour;
}

CUlSharedRef<CUlShadingMask> CUlShadingMask::ReadXML(CUlXMLFile& xml,
                                                     std::unique_ptr<CUlError>& error)
{
    CUlString name;
    double width = 0;
    double height = 0;
    uint32_t active = 0;
    std::optional<SShapeParameters> parameters;
    std::vector<std::unique_ptr<CContour>> contours;

    const auto readParameter = [&](double SShapeParameters::*field) {
        if (!parameters)
            parameters.emplace();
        xml.GetValue().ToDouble(*parameters.*field);
    };
    const auto readContour = [&] {
        if (auto contour = CContour::ReadXML(xml, error))
            contours.push_back(std::move(contour));
    };
    ReadXMLChildren(xml, {{"name", [&] { name = UnescapeXMLQuotes(xml.GetValue()); }},
                          {"width", [&] { xml.GetValue().ToDouble(width); }},
                          {"height", [&] { xml.GetValue().ToDouble(height); }},
                          {"activecontour", [&] { xml.GetValue().ToUInt(active); }},
                          {"midpoint", [&] { readParameter(&SShapeParameters::midpoint); }},
                          {"roundness", [&] { readParameter(&SShapeParameters::roundness); }},
                          {"feather", [&] { readParameter(&SShapeParameters::feather); }},
                          {"contour", readContour}});
    if (contours.empty() && !parameters)
        return nullptr;

    auto mask = MakeSharedRef<CUlShadingMask>(contours.empty() ? EMaskShape::Parametric
                                                               : EMaskShape::FreeForm);
    CData& data = mask->MakeDataUnique();
    data.mName = name;
    if (contours.empty()) {
        mask->mParameters = *parameters;
    } else {
        data.mActiveContour = std::min<size_t>(active, contours.size() - 1);
        data.mContours = std::move(contours);
        mask->mWidth = width;
        mask->mHeight = height;
    }
    return mask;
}

IUlXMLObject* CUlShadingMask::CreateFromXML(CUlXMLFile& xml)
{
    std::unique_ptr<CUlError> unwanted;
    return ReadXML(xml, unwanted).Detach();
}

} // namespace Kestrine
