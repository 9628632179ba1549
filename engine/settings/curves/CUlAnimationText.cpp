// The one-line text in which curves are stored inside the XML of masks, gradings and framings:
//
//   text  = [interpolation "," extrapolation ":"] key {";" key}
//   key   = value {"," value} "@" time            (one value for each curve)
//   value = number ["/" inSlope "|" outSlope] ["!"]
//
// Only Hermite curves have slopes; "!" marks a key that ends a held segment. A constant curve of
// the default kinds is written as its value alone.
#include "engine/settings/curves/CUlAnimation.h"

#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace {

using EInterpolation = CUlAnimation::EInterpolation;
using EExtrapolation = CUlAnimation::EExtrapolation;
using Curves = std::span<const CUlAnimation* const>;

// In the order of the enumerations.
constexpr std::array kInterpolationNames{"linear",     "step",          "cubic",
                                         "hermite",    "finite-diff",   "non-overshoot",
                                         "keep-const", "non-over-const"};
constexpr std::array kExtrapolationNames{"value", "slope", "repeat", "mirror", "offset"};
constexpr const char* kOtherNameOfFiniteDiff = "catmull-rom";

constexpr uint32_t kDecimals = 15;
constexpr double kLargestTime = 1e9;
constexpr double kLargestNumber = std::numeric_limits<double>::max();

CUlString NumberText(double number)
{
    return CUlString::FromDouble(number, kDecimals, false, true);
}

bool HasShortForm(const CUlAnimation& curve)
{
    return curve.GetKeyCount() == 1 && curve.GetInterpolation() == EInterpolation::FiniteDiff &&
           curve.GetExtrapolation() == EExtrapolation::Value &&
           std::abs(curve.GetStartTime()) < CUlAnimation::kTimeTolerance;
}

// The values of one key, up to the first curve that lacks it.
void AppendValues(CUlString& text, Curves curves, uint32_t index, bool withFlags)
{
    const bool withSlopes = curves.front()->GetInterpolation() == EInterpolation::Hermite;
    for (size_t i = 0; i < curves.size() && index < curves[i]->GetKeyCount(); ++i) {
        const CUlAnimation::SKey& key = curves[i]->GetKey(index);
        if (i > 0)
            text += ",";
        text += NumberText(key.mValue);
        if (withSlopes)
            text += "/" + NumberText(key.mInSlope) + "|" + NumberText(key.mOutSlope);
        if (withFlags && !key.mInterpolate)
            text += "!";
    }
}

// The texts before and after the first separator; without one, the second is empty.
std::pair<CUlString, CUlString> SplitAtFirst(const CUlString& text, char separator)
{
    const int position = text.Find(separator);
    if (position < 0)
        return {text, CUlString()};
    return {text.Left(static_cast<uint32_t>(position)),
            text.Mid(static_cast<uint32_t>(position) + 1)};
}

std::optional<double> ReadNumber(CUlString text, double limit = kLargestNumber)
{
    text.Trim();
    double number = 0.0;
    if (!text.ToDouble(number, -limit, limit))
        return std::nullopt;
    return number;
}

// An unknown name leaves the kind as it is.
template <class Kind>
void ReadKind(const CUlString& name, std::span<const char* const> names, Kind& kind)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (name.EqualsNoCase(names[i]))
            kind = static_cast<Kind>(i);
    }
}

} // namespace

CUlString CUlAnimation::ToString() const
{
    return CurvesToString(std::array{this});
}

CUlString CUlAnimation::CurvesToString(Curves curves)
{
    CUlString text;
    if (curves.empty())
        return text;

    const CUlAnimation& first = *curves.front();
    if (HasShortForm(first)) {
        AppendValues(text, curves, 0, false);
        return text;
    }

    text += kInterpolationNames[static_cast<size_t>(first.mInterpolation)];
    text += ",";
    text += kExtrapolationNames[static_cast<size_t>(first.mExtrapolation)];
    text += ":";
    for (uint32_t index = 0; index < first.GetKeyCount(); ++index) {
        if (index > 0)
            text += ";";
        AppendValues(text, curves, index, true);
        text += "@" + NumberText(first.mKeys[index].mTime);
    }
    return text;
}

void CUlAnimation::ReadHeader(const CUlString& header)
{
    auto [interpolation, extrapolation] = SplitAtFirst(header, ',');
    interpolation.Trim();
    extrapolation.Trim();
    if (interpolation.EqualsNoCase(kOtherNameOfFiniteDiff))
        mInterpolation = EInterpolation::FiniteDiff;
    ReadKind(interpolation, kInterpolationNames, mInterpolation);
    ReadKind(extrapolation, kExtrapolationNames, mExtrapolation);
}

// False when something was unreadable. A key that only lacks its slopes is still set.
bool CUlAnimation::ReadKey(CUlString valueText, double time)
{
    const bool held = valueText.GetLastChar() == '!';
    if (held)
        valueText.CutRight(1);

    const auto [numberText, slopesText] = SplitAtFirst(valueText, '/');
    const auto value = ReadNumber(numberText);
    const uint32_t index = value ? PlaceKey(*value, time, !held) : kNoKey;
    if (index == kNoKey || mInterpolation != EInterpolation::Hermite)
        return index != kNoKey;

    const auto [inText, outText] = SplitAtFirst(slopesText, '|');
    const auto inSlope = ReadNumber(inText);
    const auto outSlope = ReadNumber(outText);
    if (!inSlope || !outSlope)
        return false;
    SetKeySlopes(index, *inSlope, *outSlope);
    return true;
}

// `readValues` gets the text before each key's "@" and the key's time.
template <class ReadValues>
bool CUlAnimation::ReadCurves(CUlString text, std::span<CUlAnimation* const> curves,
                              ReadValues readValues)
{
    for (CUlAnimation* curve : curves)
        curve->RemoveAllKeys();

    const auto colons = text.Count(':');
    if (colons > 1)
        return false;
    CUlString token;
    if (colons == 1 && text.ExtractToken(":", token)) {
        for (CUlAnimation* curve : curves)
            curve->ReadHeader(token);
    }

    while (!curves.empty() && text.ExtractToken(";", token)) {
        const auto [values, timeText] = SplitAtFirst(token, '@');
        if (const auto time = ReadNumber(timeText, kLargestTime))
            readValues(values, *time);
        else if (text.IsEmpty() && curves.front()->mKeys.empty())
            readValues(values, 0.0); // the short form
    }
    for (CUlAnimation* curve : curves)
        curve->ComputeSpline();
    return true;
}

bool CUlAnimation::FromString(const CUlString& text)
{
    return ReadCurves(text, std::array{this},
                      [this](const CUlString& value, double time) { ReadKey(value, time); });
}

bool CUlAnimation::CurvesFromString(const CUlString& text, std::span<CUlAnimation* const> curves)
{
    const auto readValues = [curves](CUlString values, double time) {
        CUlString value;
        for (CUlAnimation* curve : curves) {
            if (!values.ExtractToken(",", value) || !curve->ReadKey(value, time))
                break;
        }
    };
    return ReadCurves(text, curves, readValues);
}
