// The twelve lookup functions. Their variables count by position, not by name; NAME is the name of
// the table in its template.
#pragma once

#include "engine/script/lookup/CFunction.h"

/// Gives a function class its constructor and Clone.
template <class Function, size_t kCells>
class CUlLookupFunction : public CUlShaderLookupTable::CFunction
{
public:
    CUlLookupFunction(const CUlString& cells, const CUlString& variables)
        : CFunction(cells, kCells, variables)
    {}

    std::unique_ptr<CFunction> Clone() const override
    {
        return std::make_unique<Function>(static_cast<const Function&>(*this));
    }
};

/// How far a hue, a lightness and a saturation belong to a range: one column for each.
/// Variables, each a vector of these three: enable, centre, range, tolerance.
class CUlShaderLookupTable::CHLSRangeFunction : public CUlLookupFunction<CHLSRangeFunction, 3>
{
public:
    using CUlLookupFunction::CUlLookupFunction;
    void Compute(float* table, const Parameters*, const CUlString& name) const override;
};

/// The weights of shadows, midtones and highlights, which add up to 1.
/// Variables: where the shadows end, where the highlights begin.
class CUlShaderLookupTable::CLowMidHighFunction : public CUlLookupFunction<CLowMidHighFunction, 3>
{
public:
    using CUlLookupFunction::CUlLookupFunction;
    void Compute(float* table, const Parameters*, const CUlString& name) const override;
};

/// The curve NAME, scaled from NAMEMin..NAMEMax to 0..1.
class CUlShaderLookupTable::CHueSatCurveFunction : public CUlLookupFunction<CHueSatCurveFunction, 1>
{
public:
    using CUlLookupFunction::CUlLookupFunction;
    void Compute(float* table, const Parameters*, const CUlString& name) const override;
};

/// The curves NAMERed, NAMEGreen, NAMEBlue and NAMELuminance.
class CUlShaderLookupTable::CPrimaryRGBCurvesFunction
    : public CUlLookupFunction<CPrimaryRGBCurvesFunction, 4>
{
public:
    using CUlLookupFunction::CUlLookupFunction;
    void Compute(float* table, const Parameters*, const CUlString& name) const override;
};

/// The curves NAMERed, NAMEGreen, NAMEBlue and NAMELuma, in linear light.
class CUlShaderLookupTable::CToneCurvesFunction : public CUlLookupFunction<CToneCurvesFunction, 4>
{
public:
    using CUlLookupFunction::CUlLookupFunction;
    void Compute(float* table, const Parameters*, const CUlString& name) const override;
};

/// Red, green and blue through the colour wheels, in linear light.
/// Variables: mode; the vectors lift, gamma and gain; the knees of lift and gain; soft.
class CUlShaderLookupTable::CWheelsFunction : public CUlLookupFunction<CWheelsFunction, 3>
{
public:
    using CUlLookupFunction::CUlLookupFunction;
    void Compute(float* table, const Parameters*, const CUlString& name) const override;
    void WriteRange(const float* table, CUlScriptParser* script) const override;
};

/// Gain and offset of the exposure, then of the tone controls, for linear light.
/// Variables: mode, exposure gain, power and mix, contrast, the slopes of shadows and highlights,
/// their limits, their mixes, the slopes of blacks and whites, their knees, their mixes.
class CUlShaderLookupTable::CExposureFunction : public CUlLookupFunction<CExposureFunction, 4>
{
public:
    using CUlLookupFunction::CUlLookupFunction;
    void Compute(float* table, const Parameters*, const CUlString& name) const override;
    void WriteRange(const float* table, CUlScriptParser* script) const override;
};

/// The exposure, then the tone controls, in linear light.
/// Variables: mode, exposure gain and power, contrast, the slopes of shadows and highlights, their
/// limits, the slopes of blacks and whites, their knees.
class CUlShaderLookupTable::CExposure2Function : public CUlLookupFunction<CExposure2Function, 2>
{
public:
    using CUlLookupFunction::CUlLookupFunction;
    void Compute(float* table, const Parameters*, const CUlString& name) const override;
    void WriteRange(const float* table, CUlScriptParser* script) const override;
};

/// Red, green and blue toned from one colour in the shadows to another in the highlights.
/// Variables: the exponent of the balance, the two colours, their knees, their strengths.
class CUlShaderLookupTable::CSplitToningFunction : public CUlLookupFunction<CSplitToningFunction, 3>
{
public:
    using CUlLookupFunction::CUlLookupFunction;
    void Compute(float* table, const Parameters*, const CUlString& name) const override;
};

/// The gain that lowers the whites and the offset that lifts the blacks, for linear light.
/// Variables: the amounts for blacks and whites, their knees.
class CUlShaderLookupTable::CFadeFunction : public CUlLookupFunction<CFadeFunction, 2>
{
public:
    using CUlLookupFunction::CUlLookupFunction;
    void Compute(float* table, const Parameters*, const CUlString& name) const override;
};

/// The gain of a contrast curve, for linear light. Variables: mode, contrast in stops of slope.
class CUlShaderLookupTable::CContrastFunction : public CUlLookupFunction<CContrastFunction, 1>
{
public:
    using CUlLookupFunction::CUlLookupFunction;
    void Compute(float* table, const Parameters*, const CUlString& name) const override;
    void WriteRange(const float* table, CUlScriptParser* script) const override;
};

/// The gain of a knee curve. Variables: slope, knee and, optionally, the slope at the end.
class CUlShaderLookupTable::CSoftKneeFunction : public CUlLookupFunction<CSoftKneeFunction, 1>
{
public:
    using CUlLookupFunction::CUlLookupFunction;
    void Compute(float* table, const Parameters*, const CUlString& name) const override;
};
