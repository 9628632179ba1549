// What a grading layer runs, decided from its first pass and its parameters before any pixel is
// touched: its grading type, the option flags that let its kernels skip the parts at rest, the
// tables it needs and the steps it runs. Both renderers plan a layer the same way.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <array>
#include <span>

class CUlScriptParser;

namespace Kestrine {

class CUlShaderParamStorage;

/// In the order in which a first pass is matched against the type names.
enum class EGradingType : uint32_t
{
    SecondaryPass1,
    Primary,
    SimplePrimary,
    ColorSpace,
    AutoColorMatch,
    StereoColorMatch,
    BasicCorrection,
    BasicCorrection2,
    LookAdjustments,
    ToneCurves,
    PanelWheels,
    SecondaryLayer,
    AdaptiveLut,
    Technicolor,
    RgbCurves,
    HueSatCurve,
    Wheels,
    Other
};

enum class ELayerSteps : uint32_t
{
    AllPasses,
    FirstPass,
    /// One step that the plan names, not a pass of the layer.
    Chosen,
    /// The key, correction, sharpening and key display of a secondary layer.
    Secondary,
    /// Nothing runs: the source passes through.
    None
};

/// A LUT texture that a layer holds on one unit.
struct SPlannedTexture
{
    bool present = false;
    bool is3D = false;
    bool hasShaper = false;
};

/// How a secondary layer shows its key.
enum class EKeyDisplay : int32_t
{
    None = 0,
    GreyOutside = 1,
    WhiteInsideBlackOutside = 3
    // Any other value is black outside the key.
};

struct SLayerPlan
{
    static constexpr size_t kFlagCount = 10;
    using Flags = std::array<bool, kFlagCount>;

    EGradingType type = EGradingType::Other;
    ELayerSteps steps = ELayerSteps::AllPasses;
    CUlString chosenStep;
    /// The lookup tables on these units must exist.
    bool needsTable2 = false;
    bool needsTable3 = false;
    /// False: the kernels get no flag array and read every flag as clear.
    bool hasFlags = false;
    Flags flags{};
    /// The input curve of "ULVARA.ColorSpace"; 0 for every other type.
    uint32_t curveSelector = 0;

    // Secondary layers only. `flags` are the correction's.
    Flags keyFlags{};
    bool correctionNeeded = false;
    /// 0 leaves the key as it is.
    double keyBlurSigma = 0;
    bool sharpens = false;
    int32_t keyDisplay = 0;
};

/// The number of input curves that the colour-space type chooses among.
inline constexpr uint32_t kInputCurveCount = 9;

/// The step that samples such a texture: "ULVARA.LUT.1D3D" for a cube with a shaper,
/// "ULVARA.LUT.3D" for a cube, "ULVARA.LUT.1D" otherwise.
const char* LutStepName(const SPlannedTexture& lut);

/// The first type whose name matches `firstPass` without case; Other when none does.
EGradingType FindGradingType(const CUlString& firstPass);

/// `variables` is the layer's evaluated script, `shader` its parameters (for curve texts) and
/// `textures[u]` the LUT texture of unit u. Cannot fail: what is missing reads as at rest.
SLayerPlan PlanLayer(const CUlString& firstPass, const CUlScriptParser& variables,
                     const CUlShaderParamStorage* shader,
                     std::span<const SPlannedTexture> textures);

/// The fill colour of the key display, for the first or the second fill.
std::array<double, 3> KeyDisplayColour(int32_t display, bool secondFill);

} // namespace Kestrine
