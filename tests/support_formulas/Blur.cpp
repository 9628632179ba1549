/*
 * Builds planes whose rows end in padding of a known value and blurs them by direct convolution,
 * as a reference for recursive blurs. The constructor fills the pixels from a test picture,
 * Blurred() returns a new plane of the same layout, and KeptItsPadding() tells whether code that
 * wrote into the samples left the row ends alone.
 */
#include "tests/support_formulas/Blur.h"

#include "tests/support_formulas/Picture.h"

#include <algorithm>
#include <cmath>

namespace Formulas {
namespace {

// Outside the range of the constructor's samples, which fmod keeps between -2 and 2, so that a
// count can tell padding from pixels.
constexpr float kPadding = -7;

/// One half, with the centre, of a response whose sum is 1.
std::vector<double> Response(double sigma)
{
    if (sigma <= 0)
        return {1};
    // Reaches 20 sigma, where the exponential has fallen to about 1e-11; sigma 1.5 gives 32 taps.
    std::vector<double> taps(size_t(20 * sigma) + 2);
    double sum = 0;
    for (size_t i = 0; i < taps.size(); ++i) {
        const double t = i / sigma;
        taps[i] =
            (0.9629 * std::cos(0.8448 * t) + 1.942 * std::sin(0.8448 * t)) * std::exp(-1.26 * t);
        sum += i == 0 ? taps[i] : 2 * taps[i];
    }
    for (double& tap : taps)
        tap /= sum;
    return taps;
}

} // namespace

PaddedPlane::PaddedPlane(int width, int height, int padding, unsigned seed)
    : width(width), height(height), stride(width + padding), samples(stride * height, kPadding)
{
    const Picture picture = TestPicture(width, height, seed);
    for (int i = 0; i < width * height; ++i)
        samples[i / width * stride + i % width] = float(std::fmod(picture.pixels[i].x, 2));
}

std::vector<float> PaddedPlane::Pixels() const
{
    std::vector<float> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.push_back(samples[i / width * stride + i % width]);
    return pixels;
}

bool PaddedPlane::KeptItsPadding() const
{
    return std::ranges::count(samples, kPadding) == (stride - width) * height;
}

PaddedPlane PaddedPlane::Blurred(double sigmaX, double sigmaY) const
{
    const std::vector<double> across = Response(sigmaX), down = Response(sigmaY);
    const int reachX = int(across.size()) - 1, reachY = int(down.size()) - 1;
    PaddedPlane blurred = *this;
    for (int i = 0; i < width * height; ++i) {
        const int x = i % width, y = i / width;
        double sum = 0;
        // Clipping the range amounts to zeros outside; the weights are not scaled up again, so
        // edges fade.
        for (int v = std::max(y - reachY, 0); v <= std::min(y + reachY, height - 1); ++v)
            for (int u = std::max(x - reachX, 0); u <= std::min(x + reachX, width - 1); ++u)
                sum += samples[v * stride + u] * across[std::abs(u - x)] * down[std::abs(v - y)];
        blurred.samples[y * stride + x] = float(sum);
    }
    return blurred;
}

} // namespace Formulas
