#include "engine/foundation/simd/SimdBuild.h"

#include "engine/foundation/cpu/CUlCPUInfo.h"

namespace Kestrine {

SimdBuild SelectSimdBuild(FeatureSet set)
{
    using enum CUlCPUFeature;
    const CUlCPUInfo& info = GetCPUInfo();
    const CUlCPUFeatureSet& enabled = set == FeatureSet::A ? info.mEnabledA : info.mEnabledB;
    if (enabled[AVX2] && enabled[FMA] && enabled[F16C] && enabled[AVX])
        return SimdBuild::Avx2;
    if (enabled[AVX])
        return SimdBuild::Avx;
    // The compiler may use SSE3 and SSSE3 wherever it may use SSE4.1.
    if (enabled[SSE41] && enabled[SSSE3] && enabled[SSE3])
        return SimdBuild::Sse41;
    return SimdBuild::Sse2;
}

} // namespace Kestrine
