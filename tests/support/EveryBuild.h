// The harness that runs a kernel test once in each vector build:
//
//     using Scaling = Testing::EveryBuild;
//     TEST_P(Scaling, MatchesItsFormula) { ExpectBuild(FooKernels()); ... }
//     IN_EVERY_BUILD(Scaling);
#pragma once

#include "engine/foundation/cpu/CUlCPUInfo.h"
#include "engine/foundation/simd/SimdBuild.h"

#include <gtest/gtest.h>

namespace Testing {

/// Forces one build, by the feature override that users have, for as long as it lives.
class ForcedBuild
{
public:
    explicit ForcedBuild(Kestrine::SimdBuild build)
    {
        constexpr const char* kFeatures[] = {"SSE2", "SSE2 SSE3 SSSE3 SSE4.1",
                                             "SSE2 SSE3 SSSE3 SSE4.1 AVX",
                                             "SSE2 SSE3 SSSE3 SSE4.1 AVX AVX2 FMA F16C"};
        GetCPUInfo().ApplyFeatureOverride(kFeatures[static_cast<int>(build)]);
        GetCPUInfo().ApplyFeatureOverrideB(kFeatures[static_cast<int>(build)]);
        EXPECT_EQ(Kestrine::SelectSimdBuild(), build) << "this processor cannot run the build";
    }

    ~ForcedBuild() { GetCPUInfo() = mBefore; }

private:
    CUlCPUInfo mBefore = GetCPUInfo();
};

class EveryBuild : public testing::TestWithParam<Kestrine::SimdBuild>
{
public:
    static std::string Name(const testing::TestParamInfo<Kestrine::SimdBuild>& info)
    {
        constexpr const char* kNames[] = {"Sse2", "Sse41", "Avx", "Avx2"};
        return kNames[static_cast<int>(info.param)];
    }

protected:
    /// Checks that a table is the one compiled for the build under test, and hands it back.
    template <class Table>
    const Table& ExpectBuild(const Table& table) const
    {
        EXPECT_EQ(table.build, GetParam());
        return table;
    }

private:
    ForcedBuild mForced{GetParam()};
};

inline constexpr Kestrine::SimdBuild kSimdBuilds[] = {
    Kestrine::SimdBuild::Sse2, Kestrine::SimdBuild::Sse41, Kestrine::SimdBuild::Avx,
    Kestrine::SimdBuild::Avx2};

} // namespace Testing

#define IN_EVERY_BUILD(Suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(In, Suite, testing::ValuesIn(Testing::kSimdBuilds),                   \
                             Testing::EveryBuild::Name)
