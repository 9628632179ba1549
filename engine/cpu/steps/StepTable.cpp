// Finds a step among those of all kernel files.
#include "engine/cpu/machine/NativeKernel.h"

#include <span>

// One row for each kernel file of this folder.
#define KESTRINE_STEP_FAMILIES(ROW)                                                                \
    ROW(BayerSteps)                                                                                \
    ROW(CurveSteps)                                                                                \
    ROW(GlowSteps)                                                                                 \
    ROW(HlsSteps)                                                                                  \
    ROW(LookEffectSteps)                                                                           \
    ROW(LutSteps)                                                                                  \
    ROW(MatchSteps)                                                                                \
    ROW(PanelSteps)                                                                                \
    ROW(PrimarySteps)                                                                              \
    ROW(ReliefSteps)                                                                               \
    ROW(SecondarySteps)                                                                            \
    ROW(SmoothingSteps)                                                                            \
    ROW(SpatialSteps)                                                                              \
    ROW(TransferSteps)

// With BayerSteps this declares `kBayerSteps`, the table that KESTRINE_STEP_FAMILY defines at the
// end of a kernel file. Name and namespace must match there, or linking fails.
#define KESTRINE_DECLARE_FAMILY(Name) extern const SStepFamily k##Name;
// The addresses are constant expressions even though the tables are defined in other files, so
// `kFamilies` can be constexpr.
#define KESTRINE_LIST_FAMILY(Name) &k##Name,
// Must be expanded inside Kestrine, because `Build::Shader` has to be the very namespace that the
// kernel files open through KESTRINE_SIMD_BUILD.
#define KESTRINE_FAMILIES_OF(Build)                                                                \
    namespace Build::Shader {                                                                      \
    KESTRINE_STEP_FAMILIES(KESTRINE_DECLARE_FAMILY)                                                \
    constexpr const SStepFamily* kFamilies[] = {KESTRINE_STEP_FAMILIES(KESTRINE_LIST_FAMILY)};     \
    }

namespace Kestrine {

// Each of these needs every listed family compiled once with KESTRINE_SIMD_BUILD set to that name.
KESTRINE_FAMILIES_OF(Sse2)
KESTRINE_FAMILIES_OF(Sse41)
KESTRINE_FAMILIES_OF(Avx)
KESTRINE_FAMILIES_OF(Avx2)

const SNativeKernel* FindNativeKernel(uint32_t hash, SimdBuild build)
{
    // `build` is the index into this list, so its order must follow the values of SimdBuild from
    // 0: value 2 picks the Avx families.
    static constexpr std::span<const SStepFamily* const> kByBuild[] = {
        Sse2::Shader::kFamilies, Sse41::Shader::kFamilies, Avx::Shader::kFamilies,
        Avx2::Shader::kFamilies};
    // FamilyOf compares hashes only within one family. If two families shared a hash, the one
    // listed earlier in KESTRINE_STEP_FAMILIES would be found.
    for (const SStepFamily* family : kByBuild[static_cast<int>(build)])
        for (const SNativeKernel& kernel : std::span(family->kernels, family->count))
            if (kernel.hash == hash)
                return &kernel;
    // No family of this build has the hash. A kernel that is found lives in a static table, so its
    // pointer stays valid and is not to be freed.
    return nullptr;
}

} // namespace Kestrine
