/*
 * Compares script variables component by component, each component being a variable of its own
 * such as "gainLow.x". The tests against fixed values share AnyDiffers, while the other two
 * compare components with each other and need no rest value.
 */
#include "engine/composite/layers/ParameterTests.h"

#include "engine/script/language/CUlScriptParser.h"

#include <array>
#include <cmath>
#include <string>

namespace Kestrine {
namespace {

constexpr double kRest = 1e-9;

bool Differs(double a, double b)
{
    return std::fabs(a - b) > kRest;
}

double Component(const CUlScriptParser& variables, std::string_view name, char component,
                 double missing)
{
    return variables.GetVariable(std::string(name) + '.' + component, missing);
}

bool AnyDiffers(const CUlScriptParser& variables, std::string_view name,
                std::span<const double> values)
{
    constexpr std::array<char, 4> kComponents = {'x', 'y', 'z', 'w'};
    // The expected value doubles as the fallback, so a missing component is compared with itself
    // and never differs.
    for (size_t i = 0; i < values.size(); ++i)
        if (Differs(Component(variables, name, kComponents[i], values[i]), values[i]))
            return true;
    return false;
}

} // namespace

bool ParameterDiffers(const CUlScriptParser& variables, std::string_view name, double v)
{
    const double values[] = {v, v, v};
    return AnyDiffers(variables, name, values);
}

bool ParameterDiffers3(const CUlScriptParser& variables, std::string_view name, double x, double y,
                       double z)
{
    const double values[] = {x, y, z};
    return AnyDiffers(variables, name, values);
}

bool ParameterDiffers4(const CUlScriptParser& variables, std::string_view name, double x, double y,
                       double z, double w)
{
    const double values[] = {x, y, z, w};
    return AnyDiffers(variables, name, values);
}

bool ParameterNotGrey(const CUlScriptParser& variables, std::string_view name)
{
    const double x = Component(variables, name, 'x', 0), y = Component(variables, name, 'y', 0),
                 z = Component(variables, name, 'z', 0);
    // Two comparisons cover three components. As missing ones read as 0, a parameter with only .x
    // = 1 is not grey.
    return Differs(x, y) || Differs(y, z);
}

bool ParameterLMHDiffers(const CUlScriptParser& variables, std::string_view prefix)
{
    const std::string low = std::string(prefix) + "Low", mid = std::string(prefix) + "Mid",
                      high = std::string(prefix) + "High";
    // Like components are compared between neighbouring ranges: low with mid, then mid with high.
    // gainLow.x = gainMid.x = 1 and gainHigh.x = 1.1 is caught by the second pair. The pairs hold
    // pointers to the strings above, which outlive the loop.
    for (const auto& [a, b] : {std::pair(&low, &mid), std::pair(&mid, &high)})
        for (const char component : {'x', 'y', 'z'})
            if (Differs(Component(variables, *a, component, 0),
                        Component(variables, *b, component, 0)))
                return true;
    return false;
}

} // namespace Kestrine
