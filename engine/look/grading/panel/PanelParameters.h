// The controls of the host's colour panel. Each is known by its index and lives in one layer of the
// host colour group.
#pragma once

#include "engine/foundation/text/CUlString.h"

namespace Kestrine {

/// The indexes that the engine itself refers to; PanelParameters.cpp lists them all.
enum EPanelParameter : int32_t
{
    kParamBasicVisible = 0,
    kParamLut = 1,
    kParamExposure = 4,
    kParamContrast = 6,
    kParamHighlights = 7,
    kParamShadows = 8,
    kParamWhites = 9,
    kParamBlacks = 10,
    kParamPreset = 14,
    kParamIntensity = 15,
    kParamMidpoint = 59,
    kParamRoundness = 60,
    kParamFeather = 61,
    /// Shows or hides the layers after the host colour group.
    kParamCustomOn = 63,
    /// Read-only: whether there are such layers.
    kParamHasCustomLayers = 64,
    kParameterCount = 65
};

/// The values are the host's.
enum class EParameterKind : uint32_t
{
    Switch = 0,
    Number = 1,
    Wheel = 3,
    Tint = 4,
    Hls = 5,
    ToneCurve = 6,
    HueCurve = 7,
    File = 8
};

/// The place of a parameter in the host colour group.
enum class EPanelLayer
{
    First,
    Lut,
    BasicCorrection,
    PresetBegin,
    PresetEnd,
    LookAdjustments,
    Sharpness,
    LookEnd,
    ToneCurves,
    HueSatCurve,
    CurvesEnd,
    Wheels,
    WheelsEnd,
    Secondary,
    SecondariesEnd,
    Vignette,
    HighlightRecovery,
    AfterGroup
};

/// A slider spans the soft limits; typed values may reach the hard ones. All 0 without a range.
struct SParameterRange
{
    double hardMinimum = 0;
    double softMinimum = 0;
    double defaultValue = 0;
    double softMaximum = 0;
    double hardMaximum = 0;

    bool operator==(const SParameterRange&) const = default;
};

struct SPanelParameter
{
    const char* name;
    EPanelLayer layer;
    EParameterKind kind;
    SParameterRange range = {};
    /// The default text that a number, or a component of a triple, is first stored with.
    const char* numberDefault = "0";
    const char* componentDefault = "0";
};

constexpr bool IsPanelParameter(int32_t index)
{
    return index >= 0 && index < kParameterCount;
}

/// Any other index reads as a number without a name or a range.
const SPanelParameter& GetPanelParameter(int32_t index);
const CUlString& GradingParamName(int32_t index);

inline const SParameterRange& GetParameterRange(int32_t index)
{
    return GetPanelParameter(index).range;
}

} // namespace Kestrine
