// How ordinary code reaches the vector kernels. A kernel family is a struct of function pointers;
// its *.simd.cpp file is compiled once for each build and defines one such table in each:
//
//     // FooKernels.h
//     struct SFooKernels { SimdBuild build; void (*Scale)(float* row, size_t count); };
//     KESTRINE_KERNEL_TABLE(SFooKernels, FooKernels)
//
//     // FooKernels.simd.cpp
//     namespace Kestrine::KESTRINE_SIMD_BUILD {
//     const SFooKernels kFooKernels = {.build = kThisBuild, .Scale = Scale};
//     }
//
//     // anywhere
//     Kestrine::FooKernels().Scale(row, count);
#pragma once

namespace Kestrine {

enum class SimdBuild
{
    Sse2,
    Sse41, ///< with SSE3 and SSSE3
    Avx,
    Avx2, ///< with FMA and F16C
};

/// The two sets of enabled features in the CPU record: B for byte swaps, A for all else.
enum class FeatureSet
{
    A,
    B
};

/// The best build all of whose instruction sets are enabled now.
SimdBuild SelectSimdBuild(FeatureSet set = FeatureSet::A);

} // namespace Kestrine

/// Declares the table k<Name> of each build, and <Name>(), which gives the one to use.
/// It belongs in namespace Kestrine.
#define KESTRINE_KERNEL_TABLE(Table, Name)                                                         \
    namespace Sse2 {                                                                               \
    extern const Table k##Name;                                                                    \
    }                                                                                              \
    namespace Sse41 {                                                                              \
    extern const Table k##Name;                                                                    \
    }                                                                                              \
    namespace Avx {                                                                                \
    extern const Table k##Name;                                                                    \
    }                                                                                              \
    namespace Avx2 {                                                                               \
    extern const Table k##Name;                                                                    \
    }                                                                                              \
    inline const Table& Name(FeatureSet set = FeatureSet::A)                                       \
    {                                                                                              \
        static constexpr const Table* kTables[] = {&Sse2::k##Name, &Sse41::k##Name, &Avx::k##Name, \
                                                   &Avx2::k##Name};                                \
        return *kTables[static_cast<int>(SelectSimdBuild(set))];                                   \
    }
