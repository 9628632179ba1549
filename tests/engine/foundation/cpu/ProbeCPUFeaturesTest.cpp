/*
 * Compares the program's own feature probe with the answers of the compiler's runtime on the
 * machine that runs the test. The expected values therefore vary with the processor, and a feature
 * that is absent must be reported as absent by both.
 */
#include "engine/foundation/cpu/CUlCPUFeature.h"

#include <gtest/gtest.h>

TEST(ProbeCPUFeatures, AgreesWithTheCompilersRuntime)
{
    using enum CUlCPUFeature;
    // The builtin accepts only a string literal, so the calls are written out here instead of
    // being made from a list of names.
    const std::pair<CUlCPUFeature, bool> expected[] = {
        {MMX, __builtin_cpu_supports("mmx")},      {SSE2, __builtin_cpu_supports("sse2")},
        {SSE3, __builtin_cpu_supports("sse3")},    {SSSE3, __builtin_cpu_supports("ssse3")},
        {SSE4A, __builtin_cpu_supports("sse4a")},  {SSE41, __builtin_cpu_supports("sse4.1")},
        {AES, __builtin_cpu_supports("aes")},      {AVX, __builtin_cpu_supports("avx")},
        {AVX2, __builtin_cpu_supports("avx2")},    {FMA, __builtin_cpu_supports("fma")},
        {FMA4, __builtin_cpu_supports("fma4")},    {XOP, __builtin_cpu_supports("xop")},
        {F16C, __builtin_cpu_supports("f16c")},    {RDRAND, __builtin_cpu_supports("rdrnd")},
        {SSE42, __builtin_cpu_supports("sse4.2")}, {POPCNT, __builtin_cpu_supports("popcnt")}};
    const CUlCPUProbe probe = ProbeCPUFeatures();
    // The enumerator's number is printed on failure, to show which row disagrees.
    for (const auto& [feature, supported] : expected)
        EXPECT_EQ(probe.features[feature], supported) << static_cast<int>(feature);
}
