// What each shader kernel computes, as a plain formula in double precision.
//
// Colours are R, G, B, A. Row y + 1 is the next row of a device frame, the one below; pictures that
// are stored bottom row first have to be flipped on their way in and out.
#pragma once

#include "tests/support_formulas/Picture.h"

#include <map>
#include <string>
#include <string_view>

namespace Formulas {

struct Inputs
{
    Picture source; ///< the previous pass's output
    Picture second; ///< the chain's input, or the other frame of a fade
    Picture table;  ///< curves, or a 1D table
    Picture cube;
    std::map<std::string, Vec, std::less<>> parameters; ///< must hold every one that is read
    std::vector<int> flags;
    /// The CPU takes the hue of a colour clamped to 0..1, inverts a key channel by channel, and
    /// counts rows from the top where the GPU counts them from the bottom.
    bool onCpu = false;
    int mode = 0; ///< the input curve of the colour-space step
};

/// The output of a program such as "ASCCombined". Throws for an unknown name or a missing input.
Picture Render(std::string_view program, const Inputs& inputs);

/// The curve across a mask's feather band.
double MaskFalloff(double ramp, double exponent, double weight);

} // namespace Formulas
