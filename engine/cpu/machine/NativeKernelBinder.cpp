/*
 * Hands out the machine's uniform and constant registers to a step while it binds. Two counters
 * start afresh with each binder, so consecutive steps load the same registers, and a step has to
 * copy what it needs into its state before the next one binds. A missing table is only noted, for
 * the caller to ask about afterwards.
 */
#include "engine/cpu/machine/CUlCPUShaderVM.h"
#include "engine/cpu/machine/NativeKernel.h"

namespace Kestrine {

NativeKernelBinder::NativeKernelBinder(CUlCPUShaderVM& vm)
    : mVM(vm), mNextUniform(CUlCPUShaderVM::kFirstUniformRegister),
      mNextConstant(CUlCPUShaderVM::kFirstConstantRegister)
{}

bool NativeKernelBinder::GetFlag(uint32_t flag) const
{
    const std::span<const bool> flags = mVM.mOptions.branchFlags;
    return flag < flags.size() && flags[flag];
}

uint32_t NativeKernelBinder::GetMode() const
{
    return mVM.mOptions.mode;
}

const float* NativeKernelBinder::BindUniform(const char* name, bool wanted)
{
    // The register is used up even when the uniform is not wanted, so those that follow keep their
    // numbers. An unwanted one holds whatever was there before.
    const uint32_t index = mNextUniform++;
    if (wanted)
        mVM.GetNamedUniform(index, name);
    return mVM.GetRegister(index);
}

void NativeKernelBinder::BindConstants(const SStepConstant* constants, size_t count)
{
    for (const SStepConstant& constant : std::span(constants, count)) {
        // Indices of 0, 0, 40 and 0 give registers 32, 33, 40 and 41. The count carries on across
        // calls.
        const uint32_t index = constant.index != 0 ? constant.index : mNextConstant;
        mNextConstant = index + 1;
        const auto [x, y, z, w] = constant.values;
        if (constant.count == 1)
            mVM.SetUniform(index, x);
        else if (constant.count == 2)
            mVM.SetUniform2(index, x, y);
        else if (constant.count == 3)
            mVM.SetUniform3(index, x, y, z);
        else
            mVM.SetUniform4(index, x, y, z, w);
    }
}

SVMTexture NativeKernelBinder::RequireTable(uint32_t unit, VMTextureTarget target)
{
    const SVMTexture& texture = mVM.GetTexture(unit);
    if (texture.target != target || texture.channels != kVMComponents)
        mHasAllTables = false;
    return texture;
}

bool NativeKernelBinder::HasAllTables() const
{
    return mHasAllTables;
}

} // namespace Kestrine
