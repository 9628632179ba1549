// The shader machine's table of operations. Each works on one block of eight pixels.
//
// The shader steps do not call through this table: they inline the same functors (ShaderOps.h) as
// short formulas, which a prototype ran 2.1 to 2.7 times faster than with a call through the table
// for each operation. The table is still filled for every machine: its `build` decides which build
// of the steps runs, and the tests call its slots to hold each operation to its formula.
//
// An operand is a register (32 floats, pixel after pixel) or, for the names with a lower-case s
// (ADDs, MADs_ACC), one component of a register. The destination may be a source too.
#pragma once

#include "engine/cpu/machine/VMTexture.h"
#include "engine/foundation/simd/SimdBuild.h"

inline constexpr int kVMBlockPixels = 8;
inline constexpr int kVMComponents = 4;
inline constexpr int kVMRegisterFloats = kVMBlockPixels * kVMComponents;

/// The slots, in their fixed order. _LD forms put their result into an accumulator; _ACC forms take
/// it in place of `a` and keep the result there; _ST forms also write it to the destination.
/// The five named ..._CHAINED repeat the plain operation of the same name (MUL, SUB, XYXY,
/// TEX_FAST, TEX), which leaves its result in the accumulator; an enumerator needs a name of its
/// own.
// clang-format off
enum class VMOp
{
    TEX1D, TEX2D, TEX3D, TEX_FAST, TEX,
    MOV, ABS, SAT, NEG, ADD, SUB, MUL, MAX, MIN, FLR, FRC, MAD, LRP, CMP, SGE, SLT,
    DP3, XPD, RCP, RSQ, SWZ, SPLAT, XYXY, ZWZW, MOVMASK, LRPS,

    TEX1_FAST, TEX1,
    MOVs, ABSs, SATs, NEGs, ADDs, SUBs, MULs, MAXs, MINs, FLRs, FRCs, MADs, CMPs, SGEs,
    SLTs, DP3s, DP4s, DPHs, RCPs, RSQs, POWs, LG2s,

    STORE,
    ADD_ST, ADD_LD, ADD_ACC,
    MUL_ST, MUL_LD, MUL_CHAINED, MUL_ACC,
    SUB_ST, SUB_LD, SUB_CHAINED, SUB_ACC,
    MAD_ST, MAD_LD, MAD_ACC,
    MAX_ST, MAX_LD, MAX_ACC,
    MIN_ST, MIN_LD, MIN_ACC,
    XYXY_LD, XYXY_CHAINED, ZWZW_LD,
    SPLAT_ST, SPLAT_LD, SPLAT_ACC,
    ABS_ST, ABS_ACC,
    SAT_ST, SAT_LD, SAT_ACC,
    FLR_LD, FLR_ACC,
    TEX_FAST_LD, TEX_FAST_CHAINED, TEX_LD, TEX_CHAINED,

    ADDs_ST, ADDs_LD, ADDs_ACC,
    MULs_ST, MULs_LD, MULs_ACC,
    SUBs_ST, SUBs_LD, SUBs_ACC,
    MADs_ST, MADs_LD, MADs_ACC,
    MAXs_ST, MAXs_LD, MAXs_ACC,
    MINs_ST, MINs_LD, MINs_ACC,
    FLRs_ST,
    ABSs_LD, ABSs_ACC,
    SATs_ST, SATs_LD, SATs_ACC,
    NEGs_LD, NEGs_ACC,
};
// clang-format on

inline constexpr int kVMOpCount = 119;
static_assert(static_cast<int>(VMOp::NEGs_ACC) == kVMOpCount - 1);

struct SVMOperands
{
    const float* a; ///< also the coordinates of a texture read
    const float* b;
    const float* c;
    const SVMTexture* texture;
    /// `SWZ`: the byte offsets of the four components to take. `MOVMASK`: the first is 16
    /// times the mask's place in: none x y z w xy xz xw yz yw zw xyz xyw xzw yzw xyzw.
    int64_t offsets[kVMComponents];
};

struct SVMAccumulators
{
    float vector[kVMRegisterFloats];
    float scalar[kVMBlockPixels];
};

using VMOpRoutine = void (*)(float* destination, const SVMOperands& operands,
                             SVMAccumulators& accumulators);

namespace Kestrine {

struct SVMOpTable
{
    SimdBuild build;
    VMOpRoutine slots[kVMOpCount];
};

KESTRINE_KERNEL_TABLE(SVMOpTable, VMOpTable)

} // namespace Kestrine
