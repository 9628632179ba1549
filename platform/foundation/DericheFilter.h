// The weights of Deriche's second-order recursive approximation of a Gaussian. The blurs on the CPU
// and on the GPU both take them from here, so that they give the same picture.
#pragma once

#include <array>
#include <cmath>

namespace KVL {

/// A line is filtered forward and backward, and the two results are added.
struct DericheFilter
{
    using Weights = std::array<float, 2>;

    Weights causal;     ///< of the sample and the one before it
    Weights anticausal; ///< of the next two samples
    Weights feedback;   ///< of the last two results, in either direction; subtracted
};

/// `sigma` must be positive. The filter leaves a constant signal as it is.
inline DericheFilter MakeDericheFilter(double sigma)
{
    constexpr float kDecay = 1.26f, kFrequency = 0.8448f, kA0 = 0.9629f, kA1 = 1.942f;
    const double e = std::exp(-kDecay / sigma), e2 = std::exp(-2 * kDecay / sigma);
    const double c = std::cos(kFrequency / sigma), s = std::sin(kFrequency / sigma);

    const auto denominator = float(1 - 2 * c * e + e2);
    const auto gain =
        float(2 * (kA0 * (1 - c * e) / denominator + kA1 * s * e / denominator) - kA0);
    const float k = 1 / gain;
    const float n0 = k * kA0;
    const auto n1 = float(e * (k * kA1 * s - n0 * c));
    const auto d1 = float(-2 * e * c), d2 = float(e2);
    return {{n0, n1}, {n1 - d1 * n0, -(d2 * n0)}, {d1, d2}};
}

} // namespace KVL
