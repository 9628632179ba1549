// How a program run and the steps in engine/cpu/steps meet. Kernel files include this, so nothing
// here is inline.
#pragma once

#include "engine/cpu/machine/VMOps.h"

class CUlCPUShaderVM;

namespace Kestrine {

/// How far from its own pixel any step may read.
inline constexpr int kMaxStepReach = 7;
/// Room for a step with its bound values: 64 registers' worth.
inline constexpr size_t kStepStateBytes = 64 * kVMRegisterFloats * sizeof(float);

struct SStepInfo
{
    const char* name;
    int reach = 0;            ///< The largest distance of a tap, in x or in y.
    bool readsSecond = false; ///< Whether it reads a picture on unit 1: the program's source.
    uint32_t channels = 4;    ///< Of its input on unit 0.
    uint32_t hash = 0;        ///< Only for a step whose real name is not known.
};

struct SStepConstant
{
    float values[kVMComponents];
    int count;      ///< Of the values that are given.
    uint32_t index; ///< Its register; 0 for the one after the last constant's.
};

/// Loads one step's uniforms and constants into the machine's registers, in the order in which the
/// step asks for them, and checks its tables.
class NativeKernelBinder
{
public:
    explicit NativeKernelBinder(CUlCPUShaderVM& vm);

    bool GetFlag(uint32_t flag) const;
    uint32_t GetMode() const;

    /// Takes the next uniform register, loads it if `wanted`, and gives its four values.
    const float* BindUniform(const char* name, bool wanted);
    void BindConstants(const SStepConstant* constants, size_t count);
    /// A four-channel table; if the unit holds anything else, the step must not run.
    SVMTexture RequireTable(uint32_t unit, VMTextureTarget target);
    bool HasAllTables() const;

private:
    CUlCPUShaderVM& mVM;
    uint32_t mNextUniform;
    uint32_t mNextConstant;
    bool mHasAllTables = true;
};

/// Whole blocks of one row. All the taps within the step's reach can be read.
struct SStepSpan
{
    /// For units 0 and 1, the span's first column in the rows above, at and below its own.
    const float* rows[2][2 * kMaxStepReach + 1];
    float* output;
    uint32_t x, y;
    uint32_t pixelCount;
};

struct SNativeKernel
{
    uint32_t hash;
    SStepInfo info;
    SimdBuild build;
    /// Builds the step in `state`: kStepStateBytes, aligned like a register. It needs no clean-up.
    void (*Bind)(NativeKernelBinder& binder, void* state);
    void (*Shade)(const void* state, const SStepSpan& span);
};

/// The steps of one kernel file.
struct SStepFamily
{
    const SNativeKernel* kernels;
    size_t count;
};

/// The step with this name hash; null if there is none.
const SNativeKernel* FindNativeKernel(uint32_t hash, SimdBuild build);

} // namespace Kestrine
