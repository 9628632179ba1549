/*
 * Ties each panel index to a value name, a layer, a kind, a range and default texts, and answers
 * lookups by index. CGrading uses a row's layer to find the place in the stack, and its name to
 * find the value in that layer. Names repeat, as "Saturation" does in three layers, so a name
 * identifies a control only together with its layer. An index outside the table gets a neutral row
 * and an empty name instead of an error.
 */
#include "engine/look/grading/panel/PanelParameters.h"

namespace Kestrine {
namespace {

using At = EPanelLayer;
using Kind = EParameterKind;

// From left to right: hard minimum, soft minimum, default, soft maximum, hard maximum. Here the
// slider runs from -100 to 100, while a typed value may reach 300 either way.
constexpr SParameterRange kBalanceRange{-300, -100, 0, 100, 300};
constexpr SParameterRange kToneRange{-150, -100, 0, 100, 150};
// Soft and hard limits are equal, so typing reaches no further than the slider.
constexpr SParameterRange kSignedRange{-100, -100, 0, 100, 100};
// The neutral value is 100, not 0. Rows with this range also give "100" as their default text,
// because the range's default and the stored text are separate fields.
constexpr SParameterRange kSaturationRange{0, 0, 100, 200, 300};
// The default of 0 lies below the minimum of 100, so clamping it into the range would turn it into
// 100.
constexpr SParameterRange kWhiteRange{100, 100, 0, 1000, 1000};
constexpr SParameterRange kShapeRange{0, 0, 50, 100, 100};

// A row's position is its index; the numbers in the comments only help the reader. A row put in
// the middle would shift all later ones away from the constants in EPanelParameter, such as
// kParamPreset at 14. Rows named "__Visible" stand for the visibility of their layer: for most
// sections that is the section's end layer, but for the basic correction and the vignette the
// working layer itself. The last row's layer is the first one after the host group.
constexpr SPanelParameter kParameters[] = {
    /*  0 */ {"__Visible", At::BasicCorrection, Kind::Switch},
    /*  1 */ {"LUT", At::Lut, Kind::File},
    /*  2 */ {"Temp", At::BasicCorrection, Kind::Number, kBalanceRange},
    /*  3 */ {"Tint", At::BasicCorrection, Kind::Number, kBalanceRange},
    /*  4 */ {"Exposure", At::BasicCorrection, Kind::Number, {-7, -5, 0, 5, 7}},
    /*  5 */ {"DiffWhite", At::BasicCorrection, Kind::Number, kWhiteRange, "N100"},
    /*  6 */ {"Contrast", At::BasicCorrection, Kind::Number, kToneRange},
    /*  7 */ {"Highlights", At::BasicCorrection, Kind::Number, kToneRange},
    /*  8 */ {"Shadows", At::BasicCorrection, Kind::Number, kToneRange},
    /*  9 */ {"Whites", At::BasicCorrection, Kind::Number, kToneRange},
    /* 10 */ {"Blacks", At::BasicCorrection, Kind::Number, kToneRange},
    /* 11 */ {"Specular", At::BasicCorrection, Kind::Number, kToneRange},
    /* 12 */ {"Saturation", At::BasicCorrection, Kind::Number, kSaturationRange, "100"},
    /* 13 */ {"__Visible", At::LookEnd, Kind::Switch},
    /* 14 */ {"__Preset", At::PresetBegin, Kind::File},
    /* 15 */ {"__Intensity", At::PresetEnd, Kind::Number, {0, 0, 100, 200, 200}, "100"},
    /* 16 */ {"Fade", At::LookAdjustments, Kind::Number, {0, 0, 0, 100, 150}},
    /* 17 */ {"Vibrance", At::LookAdjustments, Kind::Number, kSignedRange},
    /* 18 */ {"Saturation", At::LookAdjustments, Kind::Number, kSaturationRange, "100"},
    /* 19 */ {"HighlightTint", At::LookAdjustments, Kind::Tint, {}, "0", "1"},
    /* 20 */ {"ShadowTint", At::LookAdjustments, Kind::Tint, {}, "0", "1"},
    /* 21 */ {"LoHiSplit", At::LookAdjustments, Kind::Number, kToneRange},
    /* 22 */ {"Sharpness", At::Sharpness, Kind::Number, kSignedRange},
    /* 23 */ {"__Visible", At::CurvesEnd, Kind::Switch},
    /* 24 */ {"Range", At::ToneCurves, Kind::Number, {100, 100, 0, 10000, 10000}},
    /* 25 */ {"ToneCurvesLuma", At::ToneCurves, Kind::ToneCurve},
    /* 26 */ {"ToneCurvesRed", At::ToneCurves, Kind::ToneCurve},
    /* 27 */ {"ToneCurvesGreen", At::ToneCurves, Kind::ToneCurve},
    /* 28 */ {"ToneCurvesBlue", At::ToneCurves, Kind::ToneCurve},
    /* 29 */ {"HueSatCurve", At::HueSatCurve, Kind::HueCurve},
    /* 30 */ {"__Visible", At::WheelsEnd, Kind::Switch},
    /* 31 */ {"DiffWhite", At::Wheels, Kind::Number, kWhiteRange, "N100"},
    /* 32 */ {"Shadows", At::Wheels, Kind::Wheel},
    /* 33 */ {"Midtones", At::Wheels, Kind::Wheel},
    /* 34 */ {"Highlights", At::Wheels, Kind::Wheel},
    /* 35 */ {"Specular", At::Wheels, Kind::Wheel},
    /* 36 */ {"__Visible", At::SecondariesEnd, Kind::Switch},
    /* 37 */ {"enableHLS.x", At::Secondary, Kind::Switch},
    /* 38 */ {"enableHLS.y", At::Secondary, Kind::Switch},
    /* 39 */ {"enableHLS.z", At::Secondary, Kind::Switch},
    /* 40 */ {"invert.x", At::Secondary, Kind::Switch},
    /* 41 */ {"middleHLS", At::Secondary, Kind::Hls, {}, "0", "N0.5"},
    /* 42 */ {"rangeHLS", At::Secondary, Kind::Hls, {}, "0", "N0"},
    /* 43 */ {"toleranceHLS", At::Secondary, Kind::Hls, {}, "0", "N0"},
    /* 44 */ {"Denoise", At::Secondary, Kind::Number, {0, 0, 0, 100, 100}},
    /* 45 */ {"Blur", At::Secondary, Kind::Number, {0, 0, 0, 30, 1000}},
    /* 46 */ {"ShowKey", At::Secondary, Kind::Number, {0, 0, 0, 3, 3}},
    /* 47 */ {"DiffWhite", At::Secondary, Kind::Number, kWhiteRange},
    /* 48 */ {"Shadows", At::Secondary, Kind::Wheel},
    /* 49 */ {"Midtones", At::Secondary, Kind::Wheel},
    /* 50 */ {"Highlights", At::Secondary, Kind::Wheel},
    /* 51 */ {"Specular", At::Secondary, Kind::Wheel},
    /* 52 */ {"Temp", At::Secondary, Kind::Number, kBalanceRange},
    /* 53 */ {"Tint", At::Secondary, Kind::Number, kBalanceRange},
    /* 54 */ {"Contrast", At::Secondary, Kind::Number, kToneRange},
    /* 55 */ {"Sharpness", At::Secondary, Kind::Number, kSignedRange},
    /* 56 */ {"Saturation", At::Secondary, Kind::Number, kSaturationRange, "100"},
    /* 57 */ {"__Visible", At::Vignette, Kind::Switch},
    /* 58 */ {"Vignette", At::Vignette, Kind::Number, {-5, -3, 0, 3, 5}},
    /* 59 */ {"__Midpoint", At::Vignette, Kind::Number, kShapeRange},
    /* 60 */ {"__Roundness", At::Vignette, Kind::Number, kSignedRange},
    /* 61 */ {"__Feather", At::Vignette, Kind::Number, kShapeRange},
    /* 62 */ {"Desaturation", At::HighlightRecovery, Kind::Switch},
    /* 63 */ {"__CustomOn", At::First, Kind::Switch},
    /* 64 */ {"", At::AfterGroup, Kind::Switch},
};
// Checks only the number of rows, not their order: two rows that change places still compile.
static_assert(std::size(kParameters) == kParameterCount);

// Its layer is not used to find a place, since GetParameterLayer turns away such an index before
// it looks at the table.
constexpr SPanelParameter kNoParameter{"", At::AfterGroup, Kind::Number};

} // namespace

const SPanelParameter& GetPanelParameter(int32_t index)
{
    return IsPanelParameter(index) ? kParameters[index] : kNoParameter;
}

const CUlString& GradingParamName(int32_t index)
{
    // The table holds plain character pointers so that it can be constant, while callers need
    // CUlString. The strings are made once, on the first call, and live until the program ends, so
    // the returned references stay valid.
    static const auto names = [] {
        std::array<CUlString, kParameterCount> texts;
        std::ranges::transform(kParameters, texts.begin(), &SPanelParameter::name);
        return texts;
    }();
    return IsPanelParameter(index) ? names[index] : GetEmptyString();
}

} // namespace Kestrine
