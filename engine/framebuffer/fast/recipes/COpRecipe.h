// A recipe binds one row kernel, chosen for the processor when the recipe is built, to its
// constants. It is a value; several threads may run one at once.
#pragma once

#include "engine/framebuffer/fast/CUlFastFrameBuffer.h"
#include "engine/framebuffer/fast/kernels/RecipeKernel.h"

#include <algorithm>
#include <cstring>

class CUlFastFrameBuffer::COpRecipe
{
public:
    enum class CountMode : uint32_t
    {
        Source,
        Accumulate,  ///< The destination is a block of fixed size, not a row.
        Destination, ///< The count is that of the vectors written.
    };

    /// No recipe: what a builder gives for a case that no kernel serves.
    COpRecipe() = default;
    explicit COpRecipe(Kestrine::RecipeKernel rowKernel, uint32_t input = 4, uint32_t output = 4)
        : kernel(rowKernel), inputUnits(input), outputUnits(output)
    {}

    explicit operator bool() const { return kernel != nullptr; }

    /// `constants` is of the type that the kernel's header names.
    template <class T>
    COpRecipe& SetConstants(const T& constants)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof mConstants);
        std::memcpy(mConstants, &constants, sizeof constants);
        return *this;
    }

    uint64_t GetDestinationCount(uint64_t count) const { return count * outputUnits / inputUnits; }
    uint64_t GetSourceCount(uint64_t count) const { return count * inputUnits / outputUnits; }
    /// The largest count that keeps the kernel inside rows of these numbers of vectors.
    uint32_t FitCount(uint32_t sourceVectors, uint32_t destinationVectors) const
    {
        return std::min(sourceVectors / inputUnits, destinationVectors / outputUnits) * inputUnits;
    }

    void Run(void* destination, const void* source, uint32_t count) const
    {
        kernel(destination, source, count, mConstants);
    }

    Kestrine::RecipeKernel kernel = nullptr;
    /// One step of the kernel reads and writes so many vectors.
    uint32_t inputUnits = 4;
    uint32_t outputUnits = 4;
    bool planeArrays = false; ///< One call takes the same row of all planes, on both sides.
    CountMode countMode = CountMode::Source;

private:
    alignas(16) uint8_t mConstants[128]{};
};

using FastRecipe = CUlFastFrameBuffer::COpRecipe;

/// For builders: the member for a sample type, and the vectors in its row alignment.
inline Kestrine::RecipeKernel KernelFor(const Kestrine::SKernelsBySize& kernels,
                                        CUlFastDataType type)
{
    const uint32_t bytes = GetBytesPerSample(type);
    return bytes == 1 ? kernels.bytes1 : bytes == 2 ? kernels.bytes2 : kernels.bytes4;
}

inline uint32_t AlignmentVectors(CUlFastDataType type)
{
    return ComputeRowStride(1, type, true) / kFastVectorBytes;
}
