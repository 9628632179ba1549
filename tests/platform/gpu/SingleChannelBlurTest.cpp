/*
 * Blurs a padded plane on the device and compares every sample with two references: a direct
 * convolution, and the engine's CPU blur. BlurOnDevice uploads the plane, blurs it and reads the
 * whole buffer back, so padding is compared as well.
 */
#include "platform/gpu/SingleChannelBlur.h"
#include "engine/cpu/blur/RecursiveGaussianBlur.h"
#include "platform/framework/PixelFormats.h"
#include "tests/support_formulas/Blur.h"
#include "tests/support_gpu/GpuTest.h"

#include <gmock/gmock.h>

namespace Testing {
namespace {

using Formulas::PaddedPlane;
using testing::FloatNear;
using testing::Pointwise;

std::vector<float> BlurOnDevice(const PaddedPlane& plane, float sigmaX, float sigmaY)
{
    const GpuArray<float> onDevice(plane.samples);
    Require(HX::SingleChannelBlur(Gpu(), onDevice.Get(), plane.StrideBytes(),
                                  TV::kPixelFormat_BGRA_4444_32f, plane.width, plane.height, sigmaX,
                                  sigmaY, true, nullptr));
    return onDevice.Read();
}

TEST(GpuBlur, EqualsTheConvolutionWithItsImpulseResponse)
{
    const PaddedPlane plane(71, 19, 4);
    // Besides an even blur, the pairs cover a tiny width beside a larger one, and zero and
    // negative widths, which must not fail.
    for (const auto& [x, y] : {std::pair(1.0f, 1.0f), {0.04f, 2.5f}, {9.0f, 0.0f}, {-1.0f, 0.0f}})
        EXPECT_THAT(BlurOnDevice(plane, x, y),
                    Pointwise(FloatNear(1e-5f), plane.Blurred(x, y).samples))
            << x;
}

TEST(GpuBlur, EqualsTheEnginesCpuBlurAlsoWhenWide)
{
    for (const float sigma : {0.04f, 3.0f, 60.0f}) {
        PaddedPlane plane(301, 77, 4);
        // The device has to run first: the CPU blur below works in place and overwrites the
        // samples that both start from.
        const std::vector<float> onDevice = BlurOnDevice(plane, sigma, sigma);
        Kestrine::RecursiveGaussianBlur(plane.samples.data(), plane.StrideBytes(),
                                        plane.samples.data(), plane.StrideBytes(), plane.width,
                                        plane.height, sigma);
        EXPECT_THAT(onDevice, Pointwise(FloatNear(1e-6f), plane.samples)) << sigma;
    }
}

} // namespace
} // namespace Testing
