// The parameter file that describes a conversion from 10-bit film log to an 8-bit display.
#include "engine/foundation/text/TextScanner.h"
#include "engine/look/lut/readers/LutLayouts.h"
#include "engine/look/lut/transformation/CurveFormats.h"

#include <fmt/format.h>

#include <cmath>

namespace CurveFormats {
namespace {

constexpr int32_t kMaxCode = 1023;
constexpr double kCodesPerDecade = 300.0;
constexpr double kDisplayWhite = 255.0;

// The defaults stand for each parameter that the file leaves out. Black, white and soft clip are
// counted in 10-bit codes, 0 to 1023.
struct Parameters
{
    double gammaDisplay = 2.2;
    double gammaLog = 1.7;
    int32_t black = 95;
    int32_t white = 685;
    int32_t softClip = 0;
    bool bypass = false;

    // False means either an unknown name or a value that cannot be used; ReadParameterFile tells
    // them apart.
    bool Set(const CUlString& name, const CUlString& value)
    {
        if (name.EqualsNoCase("GammaDisplay"))
            return value.ToDouble(gammaDisplay, 0.0);
        if (name.EqualsNoCase("GammaLog"))
            return value.ToDouble(gammaLog, 0.0);
        if (name.EqualsNoCase("ReferenceBlack"))
            return value.ToInt(black, 0, kMaxCode);
        if (name.EqualsNoCase("ReferenceWhite"))
            return value.ToInt(white, 0, kMaxCode);
        if (name.EqualsNoCase("SoftClip"))
            return value.ToInt(softClip, 0, kMaxCode);
        return name.EqualsNoCase("BypassLUT") && value.ToBool(bypass);
    }
};

std::optional<Curves> BuildFilmLogCurves(const Parameters& p)
{
    const double exponent = p.gammaLog / p.gammaDisplay;
    // Relative light of a code: 1 at the reference white, and less below it. With the defaults,
    // code 95 gives 10 to the power of -590 / 300 * 1.7 / 2.2, about 0.030.
    const auto light = [&](int32_t code) {
        return std::pow(std::pow(10.0, (code - p.white) / kCodesPerDecade), exponent);
    };
    // Gain and offset place the reference black at 0 and the reference white at 255. With the
    // defaults they come to about 262.9 and 7.9.
    const double gain = kDisplayWhite / (1.0 - light(p.black));
    if (!std::isfinite(exponent) || !std::isfinite(gain))
        return std::nullopt;
    const double offset = gain - kDisplayWhite;

    const int32_t breakpoint = p.white - p.softClip;
    const double kneePower = p.softClip / 100.0;
    const double kneeOffset = light(breakpoint) * gain - offset;
    // The knee starts at the level of the breakpoint and reaches 255 at 5 * softClip codes beyond
    // it: a soft clip of 20 with white at 685 bends from 665 and arrives at 765. Without a soft
    // clip std::pow(0, 0) is 1, the knee gain is 0, and codes above white stay at 255.
    const double kneeGain = (kDisplayWhite - kneeOffset) / std::pow(5.0 * p.softClip, kneePower);

    Curves curves = CreateCurves();
    for (int32_t code = 0; code <= kMaxCode; ++code) {
        const double level = code <= breakpoint
                                 ? light(code) * gain - offset
                                 : std::pow(code - breakpoint, kneePower) * kneeGain + kneeOffset;
        // Levels are cut to whole 8-bit steps before they are scaled to 0 to 1. Codes below black
        // come out negative and are held at 0.
        const double clipped = std::fmin(std::fmax(std::trunc(level), 0.0), kDisplayWhite);
        curves[0].SetAnimationKey(clipped / kDisplayWhite, code / double{kMaxCode});
    }
    curves[1] = curves[2] = curves[0];
    return curves;
}

} // namespace

std::optional<Curves> ReadParameterFile(std::string_view text, std::string* why)
{
    Parameters parameters;
    bool anySet = false;
    Kestrine::LineReader lines(text);
    while (const std::optional<std::string_view> line = lines.Next()) {
        CUlString value = *line;
        CUlString name;
        if (!value.ExtractToken(" \t=", name) || value.IsEmpty())
            continue;
        if (!parameters.Set(name, value)) {
            // A known name with a value that cannot be used says why; another name is simply
            // no parameter file.
            if (Parameters probe; why && probe.Set(name, "1"))
                *why = fmt::format("film-log parameters, line {}: {} \"{}\" cannot be used",
                                   Kestrine::LutLayouts::LineNumber(text, *line), name.View(),
                                   value.View());
            return std::nullopt;
        }
        anySet = true;
    }
    // Without this, a text of empty or single-word lines would pass as a parameter file with
    // default values.
    if (!anySet)
        return std::nullopt;
    std::optional<Curves> curves =
        parameters.bypass ? MakeIdentity() : BuildFilmLogCurves(parameters);
    if (!curves && why)
        *why = "film-log parameters whose curve is not finite: GammaDisplay is 0, or "
               "ReferenceBlack is ReferenceWhite";
    return curves;
}

} // namespace CurveFormats
