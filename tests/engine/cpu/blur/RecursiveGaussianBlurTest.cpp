/*
 * Checks the recursive Gaussian blur against fixed filter weights and against a plain convolution,
 * over several sizes, sigmas and choices of axis. Further tests pin down what happens without
 * passes or sigma, and how the long tail of the filter ends.
 */
#include "engine/cpu/blur/RecursiveGaussianBlur.h"

#include "platform/foundation/DericheFilter.h"
#include "tests/support_formulas/Blur.h"

#include <gmock/gmock.h>

namespace Kestrine {
namespace {

using Formulas::PaddedPlane;
using testing::FloatNear;
using testing::Pointwise;

TEST(RecursiveBlur, HasTheKnownWeightsForSigmaOne)
{
    // The four causal and anticausal weights add up to 0.7038347, and so does 1 plus the two
    // feedback terms; hence a constant line keeps its value.
    const KVL::DericheFilter filter = KVL::MakeDericheFilter(1);
    EXPECT_THAT(filter.causal, Pointwise(FloatNear(1e-7f), {0.3964847f, 0.09496249f}));
    EXPECT_THAT(filter.anticausal, Pointwise(FloatNear(1e-7f), {0.2442885f, -0.03190100f}));
    EXPECT_THAT(filter.feedback, Pointwise(FloatNear(1e-7f), {-0.3766250f, 0.08045961f}));
}

TEST(RecursiveBlur, EqualsTheConvolutionAlongTheChosenAxesInPlaceOrNot)
{
    const struct
    {
        int width, height;
        double sigma;
        int passes;
    } cases[] = {{37, 19, 1, 3},   {37, 19, 0.04, 3}, {19, 37, 9, 3}, {37, 19, 2.5, 1},
                 {37, 19, 2.5, 2}, {1, 5, 1, 3},      {37, 19, 0, 0}, {37, 19, -1, 3},
                 {0, 3, 1, 3},     {22000, 2, 1.5, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        PaddedPlane plane(c.width, c.height, 3);
        PaddedPlane other(c.width, c.height, 5, 2);
        // Bit 1 of passes selects the first axis and bit 2 the second; an axis left out gets sigma
        // 0. This is computed before the loop because the in-place round overwrites the plane.
        const auto blurred =
            plane.Blurred(c.passes & 1 ? c.sigma : 0, c.passes & 2 ? c.sigma : 0).Pixels();

        // The separate target comes first, while the source is still intact; the second round then
        // blurs the plane onto itself.
        for (PaddedPlane* target : {&other, &plane}) {
            EXPECT_TRUE(RecursiveGaussianBlur(plane.samples.data(), plane.StrideBytes(),
                                              target->samples.data(), target->StrideBytes(),
                                              c.width, c.height, c.sigma, c.passes));
            // With a sigma of 0 or less the result has to be an exact copy, so no tolerance is
            // given.
            EXPECT_THAT(target->Pixels(), Pointwise(FloatNear(c.sigma > 0 ? 1e-5f : 0), blurred));
            EXPECT_TRUE(target->KeptItsPadding());
        }
    }
}

TEST(RecursiveBlur, WithoutPassesWritesNothingButWithoutSigmaCopies)
{
    const PaddedPlane source(7, 3, 0), before(7, 3, 0, 2);
    PaddedPlane target = before;
    // Strides are in bytes: 7 floats of 4 bytes make 28.
    RecursiveGaussianBlur(source.samples.data(), 28, target.samples.data(), 28, 7, 3, 1, 0);
    EXPECT_EQ(target.samples, before.samples);
    // Passes are 0 here too, so a sigma of 0 decides for the copy before the passes are looked at.
    RecursiveGaussianBlur(source.samples.data(), 28, target.samples.data(), 28, 7, 3, 0, 0);
    EXPECT_EQ(target.samples, source.samples);
}

TEST(RecursiveBlur, TheTailOfAnImpulseEndsInZerosAndNotInDenormals)
{
    std::vector<float> line(4000);
    line[0] = 1;
    // The feedback shrinks the impulse a little at each sample, so it falls below the smallest
    // normal float, about 1.2e-38, long before sample 4000. Denormals there could slow the
    // arithmetic a great deal.
    RecursiveGaussianBlur(line.data(), 16000, line.data(), 16000, 4000, 1, 10, kBlurHorizontally);
    EXPECT_EQ(std::ranges::count(line, FP_SUBNORMAL, [](float v) { return std::fpclassify(v); }),
              0);
}

} // namespace
} // namespace Kestrine
