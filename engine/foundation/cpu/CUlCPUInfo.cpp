#include "engine/foundation/cpu/CUlCPUInfo.h"

#include <algorithm>
#include <thread>

namespace {

using enum CUlCPUFeature;

const CUlString& NameAt(size_t index)
{
    return GetCPUFeatureName(static_cast<CUlCPUFeature>(index));
}

CUlCPUFeatureSet KeepNamed(const CUlCPUFeatureSet& detected, CUlString names)
{
    CUlCPUFeatureSet kept;
    for (CUlString name; names.ExtractToken(" ", name);) {
        name.Trim("\n\t \r");
        for (size_t i = 0; i < kCPUFeatureCount; ++i) {
            if (name.EqualsNoCase(NameAt(i)))
                kept.flags[i] = detected.flags[i];
        }
    }
    return kept;
}

} // namespace

CUlCPUInfo::CUlCPUInfo(const CUlCPUProbe& probe)
    : mDetected(probe.features), mBrand(probe.brand.data(), probe.brand.size())
{
    const auto field = [&](int first, int bits) {
        return int32_t(probe.signature >> first & ((1 << bits) - 1));
    };
    mStepping = field(0, 4);
    mModel = field(16, 4) * 16 + field(4, 4);
    mFamily = field(20, 8) + field(8, 4);
    mProcessorCount = std::max<int32_t>(std::thread::hardware_concurrency(), 1);
    while (mBrand.Replace("  ", " ")) {}

    for (const CUlCPUFeature feature : {AVX2, FMA, FMA4, XOP, F16C})
        mDetected[feature] &= mDetected[AVX];
    mEnabledA = mEnabledB = mDetectedB = mDetected;
    SetHints(probe.features);
}

void CUlCPUInfo::SetHints(const CUlCPUFeatureSet& reported)
{
    const bool xopAndFma4 = reported[XOP] && reported[FMA4];
    mSSSE3OrSSE4A = reported[SSSE3] || reported[SSE4A];
    mSSSE3WithoutSSE41 = reported[SSSE3] && !reported[SSE4A] && !reported[SSE41];
    mXOPAndFMA4OrRDRANDWithoutAVX = xopAndFma4 || (reported[RDRAND] && !reported[AVX]);
    mFamily15hModel02Or1x = xopAndFma4 && reported[SSE4A] && reported[FMA] && !reported[AVX2] &&
                            mFamily == 0x15 && (mModel == 0x02 || mModel >> 4 == 1);
}

void CUlCPUInfo::ApplyFeatureOverride(CUlString features)
{
    mEnabledA = mDetected;
    GetFeatureTextCached();
    mEnabledA = KeepNamed(mDetected, std::move(features));
}

void CUlCPUInfo::ApplyFeatureOverrideB(CUlString features)
{
    GetFeatureTextCached();
    mEnabledB = KeepNamed(mDetectedB, std::move(features));
}

bool CUlCPUInfo::DisableFeature(CUlCPUFeature feature)
{
    mEnabledA[feature] = mEnabledB[feature] = false;
    return mDetected[feature];
}

CUlString CUlCPUInfo::GetFeatureText() const
{
    CUlString text;
    for (size_t i = 0; i < kCPUFeatureCount; ++i) {
        if (mEnabledA.flags[i])
            text += text.IsEmpty() ? NameAt(i) : " " + NameAt(i);
    }
    return text;
}

const CUlString& CUlCPUInfo::GetFeatureTextCached()
{
    if (mFeatureText.IsEmpty())
        mFeatureText = GetFeatureText();
    return mFeatureText;
}

CUlCPUInfo& GetCPUInfo()
{
    static CUlCPUInfo info(ProbeCPUFeatures());
    return info;
}

const CUlString& GetCPUFeatureName(CUlCPUFeature feature)
{
    static const CUlString kNames[kCPUFeatureCount] = {
        "MMX", "3DNow!+", "SSE", "SSE2", "SSE3", "SSSE3", "SSE4A",  "SSE4.1", "SSE4.2", "AES",
        "AVX", "AVX2",    "FMA", "FMA4", "XOP",  "F16C",  "POPCNT", "UAL",    "RDTSCP", "RDRAND"};
    const auto index = static_cast<size_t>(feature);
    return index < kCPUFeatureCount ? kNames[index] : GetEmptyString();
}
