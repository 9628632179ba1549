// The shader machine's table of operations. Each works on one block of eight pixels.
//
// The shader steps do not call through this table: they inline the same functors (ShaderOps.h) as
// short formulas, which a prototype ran 2.1 to 2.7 times faster than with a call through the table
// for each operation. The table is still filled for every machine: its `build` decides which build
// of the steps runs, and the tests call its slots to hold each operation to its formula.
//
// An operand is a register (32 floats, pixel after pixel) or, for the names that end in S or begin
// with SLoad or SAcc, one component of a register. The destination may be a source too.
#pragma once

#include "engine/cpu/machine/VMTexture.h"
#include "engine/foundation/simd/SimdBuild.h"

inline constexpr int kVMBlockPixels = 8;
inline constexpr int kVMComponents = 4;
inline constexpr int kVMRegisterFloats = kVMBlockPixels * kVMComponents;

/// The slots, in their fixed order. Load forms put their result into an accumulator; Acc forms take
/// it in place of `a` and keep the result there; Store forms also write it to the destination.
/// The five named ...Chained repeat a plain operation that leaves its result in the accumulator.
// clang-format off
enum class VMOp
{
    Tex1D, Tex2D, Tex3D, TexRow, TexGather,
    Mov, Abs, Clamp01, Neg, Add, Sub, Mul, Max, Min, Floor, Fract, Mad, Lerp, Select, Ge, Lt,
    Dot3, Cross, RcpX, RsqX, Swizzle, SplatX, SwizzleXYXY, SwizzleZWZW, WriteMask, LerpS,

    TexRowS, TexGatherS,
    MovS, AbsS, Clamp01S, NegS, AddS, SubS, MulS, MaxS, MinS, FloorS, FractS, MadS, SelectS, GeS,
    LtS, Dot3S, Dot4S, Dot3HS, RcpS, RsqS, PowS, Log2S,

    AccStore,
    AccAddStore, LoadAdd, AccAdd,
    AccMulStore, LoadMul, MulChained, AccMul,
    AccSubStore, LoadSub, SubChained, AccSub,
    AccMadStore, LoadMad, AccMad,
    AccMaxStore, LoadMax, AccMax,
    AccMinStore, LoadMin, AccMin,
    LoadXYXY, SwizzleXYXYChained, LoadZWZW,
    SAccSplatStore, LoadSplatX, SAccSplat,
    AccAbsStore, AccAbs,
    AccClamp01Store, LoadClamp01, AccClamp01,
    LoadFloor, AccFloor,
    LoadTexRow, TexRowChained, LoadTexGather, TexGatherChained,

    SAccAddStore, SLoadAdd, SAccAdd,
    SAccMulStore, SLoadMul, SAccMul,
    SAccSubStore, SLoadSub, SAccSub,
    SAccMadStore, SLoadMad, SAccMad,
    SAccMaxStore, SLoadMax, SAccMax,
    SAccMinStore, SLoadMin, SAccMin,
    SAccFloorStore,
    SLoadAbs, SAccAbs,
    SAccClamp01Store, SLoadClamp01, SAccClamp01,
    SLoadNeg, SAccNeg,
};
// clang-format on

inline constexpr int kVMOpCount = 119;
static_assert(static_cast<int>(VMOp::SAccNeg) == kVMOpCount - 1);

struct SVMOperands
{
    const float* a; ///< also the coordinates of a texture read
    const float* b;
    const float* c;
    const SVMTexture* texture;
    /// `Swizzle`: the byte offsets of the four components to take. `WriteMask`: the first is 16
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
