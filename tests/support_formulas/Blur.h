// A plane of floats with padded rows, and what the recursive Gaussian blurs should make of it.
#pragma once

#include <vector>

namespace Formulas {

struct PaddedPlane
{
    /// Filled with a test picture; another seed gives another.
    PaddedPlane(int width, int height, int padding, unsigned seed = 1);

    int StrideBytes() const { return stride * int(sizeof(float)); }
    /// Without the padding.
    std::vector<float> Pixels() const;
    bool KeptItsPadding() const;

    /// The convolution with the closed form of the impulse response of Deriche's filter, with zeros
    /// outside the plane. An axis whose sigma is not positive is left alone.
    PaddedPlane Blurred(double sigmaX, double sigmaY) const;

    int width, height, stride;
    std::vector<float> samples;
};

} // namespace Formulas
