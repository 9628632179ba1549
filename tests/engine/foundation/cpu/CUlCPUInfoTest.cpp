#include "engine/foundation/cpu/CUlCPUInfo.h"

#include <gtest/gtest.h>

namespace {

using enum CUlCPUFeature;

CUlCPUProbe Reporting(std::initializer_list<CUlCPUFeature> features)
{
    CUlCPUProbe probe;
    for (const CUlCPUFeature feature : features)
        probe.features[feature] = true;
    return probe;
}

TEST(CUlCPUInfo, DecodesTheReportAndDropsWhatNeedsAMissingAvx)
{
    CUlCPUProbe probe = Reporting({SSE2, SSE4A, FMA, FMA4, XOP, F16C});
    probe.signature = 0x00610F31;
    std::strcpy(probe.brand.data(), "   Some  Chip    3 ");
    const CUlCPUInfo info(probe);
    EXPECT_EQ(info.GetFeatureText(), "SSE2 SSE4A");
    EXPECT_EQ(info.mBrand, " Some Chip 3 ");
    EXPECT_EQ(std::tuple(info.mFamily, info.mModel, info.mStepping), std::tuple(0x15, 0x13, 1));
    EXPECT_TRUE(info.mFamily15hModel02Or1x);
}

TEST(CUlCPUInfo, AnOverrideOnlySwitchesOffAndOnlyInItsOwnSet)
{
    CUlCPUInfo info(Reporting({MMX, SSE2, SSE3, AVX, AES}));
    info.ApplyFeatureOverride(" avx   Sse2\t AVX2 nonsense AES");
    EXPECT_EQ(info.GetFeatureText(), "SSE2 AES AVX");
    EXPECT_EQ(info.GetFeatureTextCached(), "MMX SSE2 SSE3 AES AVX");
    EXPECT_EQ(info.mEnabledB, info.mDetected);
    EXPECT_TRUE(info.DisableFeature(AES));
    EXPECT_FALSE(info.mEnabledA[AES] || info.mEnabledB[AES] || info.DisableFeature(XOP));
}

} // namespace
