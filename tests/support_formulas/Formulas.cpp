#include "tests/support_formulas/Formulas.h"

#include "tests/support_formulas/Common.h"

#include <stdexcept>

namespace Formulas {

Picture Render(std::string_view program, const Inputs& inputs)
{
    for (const FormulaTable& table : {ColourFormulas(), GradingFormulas(), SecondaryFormulas(),
                                      FilterFormulas(), EffectFormulas(), CpuOnlyFormulas()}) {
        const auto found = table.find(program);
        if (found == table.end())
            continue;
        return Picture::Make(inputs.source.width, inputs.source.height, [&](int x, int y) {
            return found->second(Pixel{inputs, x, y});
        });
    }
    throw std::invalid_argument("no formula for " + std::string(program));
}

double MaskFalloff(double ramp, double exponent, double weight)
{
    const double slow = SignedPow(ramp, 2 * exponent + 1).x;
    const double fast = 1 - SignedPow(1 - ramp, 2 * exponent + 1).x;
    const Vec share = Mix(ramp, Clamp01(2 * weight), Clamp01(2 * weight - 1));
    return Mix(share, fast, slow).x;
}

} // namespace Formulas
