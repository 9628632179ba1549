// The lookup functions that sample the user's curves.
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/script/curves/KneeCurves.h"
#include "engine/script/lookup/LookupFunctions.h"
#include "engine/settings/curves/CUlAnimation.h"

namespace {

using Kestrine::CUlShaderParamStorage;
using EInterpolation = CUlAnimation::EInterpolation;

// A missing parameter gives a curve without keys. The callers detect this by the key count and put
// in their own default.
CUlAnimation ReadCurve(const CUlShaderParamStorage& parameters, const CUlString& name,
                       EInterpolation interpolation)
{
    CUlAnimation curve(interpolation, CUlAnimation::EExtrapolation::Value);
    if (const CUlValue* value = parameters.FindValue(name))
        curve.FromString(value->GetString());
    return curve;
}

/// The identity, unless the parameter holds a curve.
CUlAnimation ReadToneCurve(const CUlShaderParamStorage& parameters, const CUlString& name)
{
    CUlAnimation curve = ReadCurve(parameters, name, EInterpolation::Cubic);
    // One key cannot describe a tone curve, so it is dropped as well; left in place, it could bend
    // the straight line from 0 to 1.
    if (curve.GetKeyCount() < 2) {
        curve.RemoveAllKeys();
        curve.SetAnimationKey(0.0, 0.0);
        curve.SetAnimationKey(1.0, 1.0);
    }
    return curve;
}

// The fallback is for an absent parameter only; one that exists is used whatever its number.
double ReadNumber(const CUlShaderParamStorage& parameters, const CUlString& name, double missing)
{
    const CUlValue* value = parameters.FindValue(name);
    return value ? value->GetDouble() : missing;
}

} // namespace

void CUlShaderLookupTable::CHueSatCurveFunction::Compute(float* table, const Parameters* parameters,
                                                         const CUlString& name) const
{
    CUlAnimation curve = ReadCurve(*parameters, name, EInterpolation::NonOvershoot);
    // With fewer than three keys the curve becomes flat at 1. The value comes first and the time
    // second, and the keys lie outside 0..1 on both sides, so every input falls between them. With
    // the default limits the column then holds (1 - 0) / 2 = 0.5.
    if (curve.GetKeyCount() < 3) {
        curve.RemoveAllKeys();
        for (const double time : {-2.0, -1.0, 2.0, 3.0})
            curve.SetAnimationKey(1.0, time);
    }
    const double min = ReadNumber(*parameters, name + "Min", 0.0);
    const double max = ReadNumber(*parameters, name + "Max", 2.0);
    const float scale = 1.0f / static_cast<float>(max - min);
    for (uint32_t i = 0; i <= kLast; ++i) {
        const auto value = static_cast<float>(curve.EvaluateAnimation(Input(i)));
        // Nothing is clamped here: a curve value of 3 with limits 0 and 2 is stored as 1.5.
        Column(table, 0)[i] = (value - static_cast<float>(min)) * scale;
    }
}

void CUlShaderLookupTable::CPrimaryRGBCurvesFunction::Compute(float* table,
                                                              const Parameters* parameters,
                                                              const CUlString& name) const
{
    size_t cell = 0;
    // The order of the names is the order of the columns. The samples are stored as the curves
    // give them, without a change to linear light.
    for (const char* channel : {"Red", "Green", "Blue", "Luminance"}) {
        const CUlAnimation curve = ReadToneCurve(*parameters, name + channel);
        const auto column = Column(table, cell++);
        for (uint32_t i = 0; i <= kLast; ++i)
            column[i] = curve.EvaluateAnimation(Input(i));
    }
}

// Needs a valid parameters pointer, as do the other functions that read curves.
void CUlShaderLookupTable::CToneCurvesFunction::Compute(float* table, const Parameters* parameters,
                                                        const CUlString& name) const
{
    size_t cell = 0;
    // The fourth name ends in Luma here, not Luminance, so the two functions read different
    // parameters for it.
    for (const char* channel : {"Red", "Green", "Blue", "Luma"}) {
        const CUlAnimation curve = ReadToneCurve(*parameters, name + channel);
        const auto column = Column(table, cell++);
        for (uint32_t i = 0; i <= kLast; ++i)
            column[i] = Gamma22ToLinear(curve.EvaluateAnimation(Input(i)));
    }
}
