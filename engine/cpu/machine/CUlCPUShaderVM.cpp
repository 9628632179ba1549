// The shader machine's registers and operations.
#include "engine/cpu/machine/CUlCPUShaderVM.h"

#include "engine/foundation/cpu/CUlCPUInfo.h"
#include "engine/foundation/memory/MemoryKernels.h"
#include "engine/foundation/simd/Rounding.h"
#include "engine/script/language/CUlScriptParser.h"

#include <bit>

using namespace Kestrine;

namespace {

// The order fixes the register numbers: the first value goes to register 96 and the last to 111,
// so 0.5 is in register 108. Inserting a value would move those after it.
constexpr double kFixedConstants[] = {0,       1,       2,    3,  4,   -2,      1.0 / 6, -3,
                                      2.0 / 3, 1.0 / 9, -0.5, -1, 0.5, 1.0 / 3, 0.25,    1.0 / 16};

} // namespace

void FillFloat32(float* destination, float value, size_t count)
{
    MemoryKernels().FillMemory32(destination, std::bit_cast<uint32_t>(value), count);
}

CUlCPUShaderVM::CUlCPUShaderVM()
{
    FillVMOpTable();
    // The registers lie one after another in a single array, so one fill from the first covers the
    // whole set.
    FillFloat32(GetRegister(0), 0, kRegisterCount * kVMRegisterFloats);
    uint32_t index = kFirstFixedRegister;
    for (double constant : kFixedConstants)
        SetUniform(index++, constant);
    SetUniform(kBlockStepRegister, kVMBlockPixels);
    SetUniform(kRowStepRegister, 1);
}

void CUlCPUShaderVM::FillVMOpTable()
{
    mOpTable = &VMOpTable();
    // These processors have AVX, but are faster without it.
    if (GetCPUInfo().mFamily15hModel02Or1x && mOpTable->build >= SimdBuild::Avx)
        mOpTable = &Sse41::kVMOpTable;
    // Depends on the table finally chosen, so it must follow the replacement above.
    mRoundDown = mOpTable->build == SimdBuild::Sse2;
}

void CUlCPUShaderVM::SetUniform4(uint32_t index, double x, double y, double z, double w)
{
    const double values[kVMComponents] = {x, y, z, w};
    float* floats = GetRegister(index);
    for (int i = 0; i < kVMRegisterFloats; ++i)
        floats[i] = static_cast<float>(values[i % kVMComponents]);
}

void CUlCPUShaderVM::GetNamedUniform(uint32_t index, std::string_view name)
{
    // Without a variables object all four components read as 0.
    const auto read = [&](const char* suffix) {
        const CUlScriptParser* variables = mOptions.variables;
        return variables ? variables->GetVariable(std::string(name) + suffix) : 0.0;
    };
    SetUniform4(index, read(".x"), read(".y"), read(".z"), read(".w"));
}

void CUlCPUShaderVM::SetAlphaOne(uint32_t firstIndex, uint32_t laneCount)
{
    constexpr uint32_t kAlpha = 3;
    // Counts in whole registers: a `laneCount` of 12 sets alpha in two registers, which is 16
    // pixels.
    for (uint32_t done = 0; done < laneCount; done += kVMBlockPixels) {
        float* alpha = GetComponent(firstIndex + done / kVMBlockPixels, kAlpha);
        for (int pixel = 0; pixel < kVMBlockPixels; ++pixel)
            alpha[pixel * kVMComponents] = 1;
    }
}

void CUlCPUShaderVM::BeginVMRow()
{
    // The caller's rounding mode is kept in one member, so rows must not nest, and each begin
    // needs its end before other arithmetic goes on. With the other builds both calls do nothing.
    if (mRoundDown)
        mSavedRounding = StartRoundingDown();
}

void CUlCPUShaderVM::EndVMRow()
{
    if (mRoundDown)
        RestoreRounding(mSavedRounding);
}

void CUlCPUShaderVM::Execute(VMOp op, float* destination, const SVMOperands& operands)
{
    // The accumulators belong to the machine and are handed to each operation, so what one leaves
    // there the next can find.
    mOpTable->slots[static_cast<int>(op)](destination, operands, mAccumulators);
}
