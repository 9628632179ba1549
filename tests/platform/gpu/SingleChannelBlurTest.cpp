#include "platform/gpu/SingleChannelBlur.h"
#include "platform/framework/PixelFormats.h"
#include "tests/support_gpu/GpuTest.h"

#include <gmock/gmock.h>

namespace Testing {
namespace {

constexpr int kWidth = 71, kHeight = 19, kStride = 75;
constexpr float kPadding = -7;

/// The impulse response of Deriche's second-order filter in closed form, with unit sum.
std::vector<double> Response(double sigma)
{
    std::vector<double> taps(2000);
    if (sigma <= 0)
        return taps[0] = 1, taps;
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

TEST(GpuBlur, EqualsTheConvolutionWithItsImpulseResponse)
{
    const Formulas::Picture picture = Formulas::TestPicture(kWidth, kHeight, 1);
    std::vector<float> plane(kStride * kHeight, kPadding);
    for (int i = 0; i < kWidth * kHeight; ++i)
        plane[i / kWidth * kStride + i % kWidth] = float(picture.pixels[i].x);

    for (const auto& sigma : {std::pair(1.0f, 1.0f), {0.04f, 2.5f}, {9.0f, 0.0f}, {-1.0f, 0.0f}}) {
        const std::vector<double> across = Response(sigma.first), down = Response(sigma.second);
        std::vector<float> expected = plane;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            double sum = 0;
            for (int k = 0; k < kWidth * kHeight; ++k)
                sum += picture.pixels[k].x * across[std::abs(i % kWidth - k % kWidth)] *
                       down[std::abs(i / kWidth - k / kWidth)];
            expected[i / kWidth * kStride + i % kWidth] = float(sum);
        }

        const GpuArray<float> onDevice(plane);
        ASSERT_EQ(HX::SingleChannelBlur(Gpu(), onDevice.Get(), kStride * 4,
                                        TV::kPixelFormat_BGRA_4444_32f, kWidth, kHeight,
                                        sigma.first, sigma.second, true, nullptr),
                  KVL::kOk);
        EXPECT_THAT(onDevice.Read(), testing::Pointwise(testing::FloatNear(1e-5f), expected))
            << sigma.first;
    }
}

} // namespace
} // namespace Testing
