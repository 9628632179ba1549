/*
 * Runs the chosen ResampleRow kernel between a switch to rounding down, which the kernel requires,
 * and the return to the saved rounding state.
 */
#include "engine/cpu/machine/WarpResampleRow.h"

#include "engine/foundation/simd/Rounding.h"

void WarpResampleRow(const float* weights, float* destination, const float* destinationEnd,
                     const WarpRowParams& parameters, const void* source)
{
    const Kestrine::SWarpKernels& kernels = Kestrine::WarpKernels();
    const uint32_t rounding = Kestrine::StartRoundingDown();
    kernels.ResampleRow(weights, destination, destinationEnd, parameters, source);
    Kestrine::RestoreRounding(rounding);
}
