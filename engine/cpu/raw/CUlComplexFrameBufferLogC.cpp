// The re-encoding of a debayered camera frame from scene-linear to LogC, by the shader machine.
#include "engine/cpu/machine/RunCPUShaderProgram.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/look/colour/CUlAlexaParameters.h"
#include "engine/script/language/CUlScriptParser.h"

namespace Kestrine {
namespace {

constexpr double kDefaultExposureIndex = 400.0;
constexpr uint32_t kDefaultColourTemperature = 4300;
/// What the camera's pre-gain leaves to undo.
constexpr double kPrescaleInverse = 0.05;

/// With custom settings the asset's key, when present, comes before the source's.
const CUlValue* FindSetting(const CUlPropertyList& properties, bool custom, const char* assetKey,
                            const char* sourceKey)
{
    // Without custom settings the asset's key is not looked up at all. The result is null when no
    // key is found, and the caller then falls back on the defaults above.
    const CUlValue* value = custom ? properties.Find(assetKey) : nullptr;
    return value ? value : properties.Find(sourceKey);
}

void DefineComponents(CUlScriptParser& variables, std::string_view name, const char* components,
                      double value)
{
    // Defines one variable for each letter: "linSlope" with "xyz" gives linSlope.x, linSlope.y and
    // linSlope.z, all with the same value.
    for (const char* c = components; *c; ++c)
        variables.DefineVariable(std::string(name) + "." + *c, nullptr, value);
}

void DefineLogCVariables(CUlScriptParser& variables, const CUlAlexaParameters& p, bool withAlpha)
{
    const std::pair<const char*, double> kParameters[] = {
        {"cutPointParam", p.cutPointParam},   {"blackSignalParam", p.blackSignalParam},
        {"blackOffset", p.blackOffset},       {"linSlope", p.linSlope},
        {"linOffset", p.linOffset},           {"encodingGain", p.encodingGain},
        {"encodingOffset", p.encodingOffset}, {"maxValue", p.maxValue},
        {"graySignalRcp", p.graySignalRcp},   {"maxValueM08", p.maxValueM08},
        {"negMaxValueM08", p.negMaxValueM08}, {"maxValueM08Rcp", p.maxValueM08Rcp},
        {"maxValueGT1", p.maxValueGT1},       {"dSqr", p.dSqr}};
    for (const auto& [name, value] : kParameters)
        DefineComponents(variables, name, "xyz", value);
    if (withAlpha)
        for (const auto& [name, value] : kParameters)
            DefineComponents(variables, name, "w", value);
}

} // namespace

bool CUlComplexFrameBuffer::AlexaLinearToLog(bool prescale, bool withAlpha)
{
    // The flag marks a frame that is still to be encoded, so a call after a successful one changes
    // nothing instead of applying the curve twice.
    if (!GetSourceDescription().mCameraSettingsPending)
        return true;

    const CUlPropertyList& properties = GetProperties();
    const CUlValue* custom = properties.Find("Asset.Alexa.UseCustomSettings");
    const bool useCustom = custom && custom->GetBool(false);
    const CUlValue* iso = FindSetting(properties, useCustom, "Asset.Alexa.ISO", "Src.Alexa.ISO");
    const CUlValue* cct = FindSetting(properties, useCustom, "Asset.Alexa.CCT", "Src.Alexa.CCT");

    CUlAlexaParameters parameters;
    // Must come before DefineLogCVariables, which copies the results out of `parameters`.
    parameters.ComputeLogCParameters(iso ? iso->GetDouble(kDefaultExposureIndex)
                                         : kDefaultExposureIndex);
    CUlScriptParser variables;
    DefineLogCVariables(variables, parameters, withAlpha);
    // Only the RGB program gets the matrix and the prescale; with alpha, the colour temperature
    // and `prescale` have no effect.
    if (!withAlpha) {
        const double* matrix = parameters.SetColorTemperature(
            cct ? cct->GetUInt(kDefaultColourTemperature) : kDefaultColourTemperature);
        // The nine values are read row by row: row 1, column 2 is element 5 and becomes
        // wgMatrixR1.z.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                variables.DefineVariable(fmt::format("wgMatrixR{}.{}", row, "xyz"[column]), nullptr,
                                         matrix[row * 3 + column]);
        // Without prescale the factor is 1, so the RGB program finds the variable defined either
        // way.
        DefineComponents(variables, "invPrescale", "xyz", prescale ? kPrescaleInverse : 1.0);
    }

    CUlCPUShaderVM vm;
    // The frame is both the source and the destination, so the encoding happens in place.
    if (!RunCPUShaderProgram(vm, this, this,
                             CUlString(withAlpha ? "AlexaLogC.RGBA" : "AlexaLogC.RGB"),
                             {.variables = &variables}))
        return false;
    // Cleared only once the program has succeeded; after a failure the flag stays set and the
    // frame still counts as not encoded.
    GetSourceDescription().mCameraSettingsPending = false;
    GetPipeline().AppendText("Alexa LinearToLog");
    return true;
}

} // namespace Kestrine
