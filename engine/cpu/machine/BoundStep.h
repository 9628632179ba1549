// One step of a program with its values and pictures bound, ready to compute rows.
#pragma once

#include "engine/cpu/machine/NativeKernel.h"

namespace Kestrine {

class BoundStep
{
public:
    /// Runs the step's binder and takes the pictures that are on units 0 and 1 now. False if
    /// anything that the step reads is unbound or of the wrong kind.
    bool Bind(CUlCPUShaderVM& vm, const SNativeKernel& kernel);

    /// Writes exactly `width` RGBA pixels. Taps beyond a picture repeat its edge.
    void ShadeRow(uint32_t y, uint32_t width, float* output) const;

    int GetReach() const { return mKernel->info.reach; }

private:
    int GetPictureCount() const { return mKernel->info.readsSecond ? 2 : 1; }
    void ShadeInterior(uint32_t x, uint32_t y, uint32_t pixelCount, float* output) const;
    void ShadeEdgeBlock(uint32_t x, uint32_t y, uint32_t pixelCount, float* output) const;

    alignas(64) std::byte mState[kStepStateBytes];
    const SNativeKernel* mKernel = nullptr;
    SVMTexture mPictures[2] = {};
};

} // namespace Kestrine
