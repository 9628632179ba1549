/*
 * Finds a program's formula by name in the tables of the other formula files and evaluates it once
 * for every pixel of the source. Render is the way in: for a few programs on the CPU it turns the
 * input pictures upside down, renders, and turns the result back. The formulas themselves can
 * therefore assume a single row order. MaskFalloff stands apart and works on plain numbers.
 */
#include "tests/support_formulas/Formulas.h"

#include "tests/support_formulas/Common.h"

#include <algorithm>
#include <stdexcept>

namespace Formulas {

namespace {

/// Filters that are not symmetric in y, whose taps each engine names in its own rows: the GPU's
/// frames have their bottom row first, the CPU's pictures their top row.
bool TurnsRowsOnCpu(std::string_view program)
{
    constexpr std::string_view kPrograms[] = {
        "fxEmboss",           "fxCopperplate",        "fxDay2NiteV",
        "fxAntiAliasV",       "fxAntiAliasComposerV", "fxKuwaharaFilter5x5",
        "fxKuwaharaFilter7x7"};
    return std::ranges::find(kPrograms, program) != std::end(kPrograms);
}

// Row y is taken from row height - 1 - y, so applying it twice gives the picture back. Only the
// first slice is turned, which suits flat pictures but not a cube.
Picture UpsideDown(const Picture& picture)
{
    Picture turned = picture;
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(&picture.pixels[size_t(picture.height - 1 - y) * picture.width], picture.width,
                    &turned.pixels[size_t(y) * picture.width]);
    return turned;
}

Picture RenderAsGiven(std::string_view program, const Inputs& inputs)
{
    // The first table that holds the name wins, so a name used in two tables would hide the later
    // entry. The tables are built anew on each call.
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

} // namespace

Picture Render(std::string_view program, const Inputs& inputs)
{
    if (!inputs.onCpu || !TurnsRowsOnCpu(program))
        return RenderAsGiven(program, inputs);
    // Only the two frames are turned. The curves and the cube are lookup tables, whose rows have
    // nothing to do with the picture's.
    Inputs turned = inputs;
    turned.source = UpsideDown(inputs.source);
    turned.second = UpsideDown(inputs.second);
    return UpsideDown(RenderAsGiven(program, turned));
}

double MaskFalloff(double ramp, double exponent, double weight)
{
    // The two power curves mirror each other, and an exponent of 0 makes both equal to the ramp.
    // Weight 0 gives slow, 1 gives fast, and 0.5 crosses from slow to fast along the ramp: with
    // exponent 1 and ramp 0.5 they are 0.125 and 0.875, and the result is 0.5.
    const double slow = SignedPow(ramp, 2 * exponent + 1).x;
    const double fast = 1 - SignedPow(1 - ramp, 2 * exponent + 1).x;
    const Vec share = Mix(ramp, Clamp01(2 * weight), Clamp01(2 * weight - 1));
    return Mix(share, fast, slow).x;
}

} // namespace Formulas
