/*
 * Hands the OpenCL kernel sources to the module loader once, during static initialisation.
 */
#include "engine/gpu/kernels/OpenCLKernels.h"

void RegisterOpenCLSourceProvider()
{
    static const HX::OpenCLModuleLoader loader(&AddOpenCLKernelSources);
}

namespace {

[[maybe_unused]] const bool kRegisteredAtLoad = (RegisterOpenCLSourceProvider(), true);

} // namespace
