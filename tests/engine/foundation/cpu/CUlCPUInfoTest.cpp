/*
 * Checks how a raw processor report becomes a record of features, names and model numbers, and how
 * that record steers the choice of a SIMD build. Most tests feed in a made-up probe, so they give
 * the same result on any machine. One compares the real record with what Linux reports. The last
 * one replaces the record shared by the process and has to put it back.
 */
#include "engine/foundation/cpu/CUlCPUInfo.h"
#include "engine/foundation/simd/SimdBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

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
    // Stepping is 1. The model joins extended digit 1 and base digit 3 to 0x13, and the family is
    // 0xF plus the extended 6, which is 0x15.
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
    // AVX2 was not detected, so naming it does not switch it on, and the unknown word is skipped.
    // MMX and SSE3 go off because they are not listed.
    info.ApplyFeatureOverride(" avx   Sse2\t AVX2 nonsense AES");
    EXPECT_EQ(info.GetFeatureText(), "SSE2 AES AVX");
    EXPECT_EQ(info.GetFeatureTextCached(), "MMX SSE2 SSE3 AES AVX");
    EXPECT_EQ(info.mEnabledB, info.mDetected);
    EXPECT_TRUE(info.DisableFeature(AES));
    EXPECT_FALSE(info.mEnabledA[AES] || info.mEnabledB[AES] || info.DisableFeature(XOP));
    EXPECT_EQ(GetCPUFeatureName(CUlCPUFeature(kCPUFeatureCount)), "");
}

TEST(CUlCPUInfo, NamesTheProcessorAsTheSystemDoes)
{
    std::map<std::string, std::string> facts;
    std::ifstream cpuinfo("/proc/cpuinfo");
    // An empty line ends the first processor's block, which is enough here.
    for (std::string line; std::getline(cpuinfo, line) && !line.empty();) {
        const size_t colon = line.find(':');
        // The lower bound matters for a key without a value: there colon + 2 lies past the end,
        // and substr would throw.
        if (colon != std::string::npos)
            facts[line.substr(0, line.find_first_of("\t:"))] =
                line.substr(std::min(colon + 2, line.size()));
    }
    ASSERT_TRUE(facts.contains("cpu family")) << "no /proc/cpuinfo";

    const CUlCPUInfo& info = GetCPUInfo();
    EXPECT_EQ(std::to_string(info.mFamily), facts["cpu family"]);
    EXPECT_EQ(std::to_string(info.mModel), facts["model"]);
    EXPECT_EQ(std::to_string(info.mStepping), facts["stepping"]);
    // The system's text may keep runs of blanks, which the record makes single.
    CUlString brand = info.mBrand, systemBrand = facts["model name"];
    // One pass can leave pairs behind in a longer run, so it repeats until nothing is replaced.
    while (systemBrand.Replace("  ", " ")) {}
    brand.Trim();
    systemBrand.Trim();
    EXPECT_EQ(brand, systemBrand);
}

TEST(CUlCPUInfo, NoBuildIsChosenThatNeedsASwitchedOffFeature)
{
    using Kestrine::SimdBuild;
    const std::pair<const char*, SimdBuild> cases[] = {
        {"SSE2 SSE3 SSSE3 SSE4.1", SimdBuild::Sse41}, {"SSE2 SSSE3 SSE4.1", SimdBuild::Sse2},
        {"SSE2 SSE3 SSE4.1", SimdBuild::Sse2},        {"SSE2 AVX", SimdBuild::Avx},
        {"SSE2 AVX AVX2 FMA", SimdBuild::Avx},        {"SSE2 AVX AVX2 FMA F16C", SimdBuild::Avx2}};
    const CUlCPUInfo before = GetCPUInfo();
    GetCPUInfo() = CUlCPUInfo(Reporting({SSE2, SSE3, SSSE3, SSE41, AVX, AVX2, FMA, F16C}));
    for (const auto& [features, build] : cases) {
        // Each override starts again from the detected set: the first case switches AVX off, yet
        // the fourth gets it back.
        GetCPUInfo().ApplyFeatureOverride(features);
        EXPECT_EQ(Kestrine::SelectSimdBuild(), build) << features;
        // The override leaves set B alone, so its choice stays at AVX2.
        EXPECT_EQ(Kestrine::SelectSimdBuild(Kestrine::FeatureSet::B), SimdBuild::Avx2);
    }
    GetCPUInfo() = before;
}

} // namespace
