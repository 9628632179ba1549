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
    if (enabled[SSE41] && enabled[SSSE3])
        return SimdBuild::Sse41;
    return SimdBuild::Sse2;
}

} // namespace Kestrine
