// The table of operations: each slot is a functor, told where its operands come from and where its
// result goes.
#include "engine/cpu/machine/ShaderPower.h"
#include "engine/cpu/machine/ShaderTables.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

/// One call of an operation, at the pixels from `first` that one vector holds.
struct Call
{
    float* destination;
    const SVMOperands& operands;
    SVMAccumulators& accumulators;
    int first;

    int Offset() const { return first * kVMComponents; }
};

// Sources.

template <auto kOperand>
Color FromRegister(const Call& call)
{
    return LoadTexels(call.operands.*kOperand + call.Offset());
}

template <auto kOperand>
F32 FromComponent(const Call& call)
{
    F32 value{};
    for (int i = 0; i < kPixels; ++i)
        value[i] = (call.operands.*kOperand)[call.Offset() + i * kVMComponents];
    return value;
}

constexpr auto A = FromRegister<&SVMOperands::a>;
constexpr auto B = FromRegister<&SVMOperands::b>;
constexpr auto C = FromRegister<&SVMOperands::c>;
constexpr auto AS = FromComponent<&SVMOperands::a>;
constexpr auto BS = FromComponent<&SVMOperands::b>;
constexpr auto CS = FromComponent<&SVMOperands::c>;

Color Acc(const Call& call)
{
    return LoadTexels(call.accumulators.vector + call.Offset());
}

F32 SAcc(const Call& call)
{
    return Load<F32>(call.accumulators.scalar + call.first);
}

Color Read1D(const Call& call)
{
    return Tex1D(*call.operands.texture, A(call).x);
}

Color Read2D(const Call& call)
{
    const Color coordinates = A(call);
    return Tex2D(*call.operands.texture, coordinates.x, coordinates.y);
}

Color Read3D(const Call& call)
{
    return Tex3D(*call.operands.texture, A(call));
}

/// The nearest texels. One channel comes out in every component.
Color ReadPicture(const SVMTexture& picture, F32 x, F32 y)
{
    const auto column = TruncateToInt(Min(Max(x, 0.0f), picture.x.nearestLimit));
    const auto row = TruncateToInt(Min(Max(y, 0.0f), picture.y.nearestLimit));
    float texels[kPixels * kVMComponents];
    for (int i = 0; i < kPixels; ++i) {
        const uint8_t* texel = picture.data + row[i] * picture.y.step + column[i] * picture.x.step;
        Store(texels + i * kVMComponents,
              picture.channels == 1 ? Splat<F32x4>(Load<float>(texel)) : Load<F32x4>(texel));
    }
    return LoadTexels(texels);
}

Color Gather(const Call& call)
{
    const Color coordinates = A(call);
    return ReadPicture(*call.operands.texture, coordinates.x, coordinates.y);
}

/// The texels that follow the one at pixel 0's coordinates.
Color Run(const Call& call)
{
    F32 columns = Lanes::Truncate(Splat<F32>(call.operands.a[0]));
    for (int i = 0; i < kPixels; ++i)
        columns[i] += call.first + i;
    return ReadPicture(*call.operands.texture, columns, Splat<F32>(call.operands.a[1]));
}

Color Rearranged(const Color& color, const int64_t (&byteOffsets)[kVMComponents])
{
    const F32 components[] = {color.x, color.y, color.z, color.w};
    const auto pick = [&](int i) { return components[byteOffsets[i] / sizeof(float)]; };
    return {pick(0), pick(1), pick(2), pick(3)};
}

Color Swizzled(const Call& call)
{
    return Rearranged(A(call), call.operands.offsets);
}

Color Xyxy(const Call& call)
{
    const Color a = A(call);
    return {a.x, a.y, a.x, a.y};
}

Color Zwzw(const Call& call)
{
    const Color a = A(call);
    return {a.z, a.w, a.z, a.w};
}

Color Masked(const Call& call)
{
    enum : uint8_t
    {
        X = 1,
        Y = 2,
        Z = 4,
        W = 8
    };
    constexpr uint8_t kMasks[] = {
        0,     X,     Y,     Z,         W,         X | Y,     X | Z,     X | W,
        Y | Z, Y | W, Z | W, X | Y | Z, X | Y | W, X | Z | W, Y | Z | W, X | Y | Z | W};
    const uint8_t mask = kMasks[call.operands.offsets[0] / sizeof(F32x4)];
    const Color a = A(call), old = LoadTexels(call.destination + call.Offset());
    return {mask & X ? a.x : old.x, mask & Y ? a.y : old.y, mask & Z ? a.z : old.z,
            mask & W ? a.w : old.w};
}

// Sinks. Those for one float to a pixel take x.

void ToRegister(const Call& call, const Color& result)
{
    StoreTexels(call.destination + call.Offset(), result);
}

void ToAcc(const Call& call, const Color& result)
{
    StoreTexels(call.accumulators.vector + call.Offset(), result);
}

void ToRegisterAndAcc(const Call& call, const Color& result)
{
    ToRegister(call, result);
    ToAcc(call, result);
}

void ToComponent(const Call& call, const Color& result)
{
    for (int i = 0; i < kPixels; ++i)
        call.destination[call.Offset() + i * kVMComponents] = result.x[i];
}

void ToSAcc(const Call& call, const Color& result)
{
    Store(call.accumulators.scalar + call.first, result.x);
}

void ToComponentAndSAcc(const Call& call, const Color& result)
{
    ToComponent(call, result);
    ToSAcc(call, result);
}

template <auto kSink, auto kFunctor, auto... kSources>
void Op(float* destination, const SVMOperands& operands, SVMAccumulators& accumulators)
{
    // Pixel 0 comes last: a row read takes its coordinates, and may overwrite them.
    for (int first = kVMBlockPixels - kPixels; first >= 0; first -= kPixels) {
        const Call call{destination, operands, accumulators, first};
        kSink(call, ToColor(kFunctor(kSources(call)...)));
    }
}

struct Slot
{
    VMOp op;
    VMOpRoutine routine;
};

constexpr Slot kSlots[] = {
    {VMOp::Tex1D, Op<ToRegister, Mov, Read1D>},
    {VMOp::Tex2D, Op<ToRegister, Mov, Read2D>},
    {VMOp::Tex3D, Op<ToRegister, Mov, Read3D>},
    {VMOp::TexRow, Op<ToRegisterAndAcc, Mov, Run>},
    {VMOp::TexRowChained, Op<ToRegisterAndAcc, Mov, Run>},
    {VMOp::TexRowS, Op<ToComponent, Mov, Run>},
    {VMOp::LoadTexRow, Op<ToAcc, Mov, Run>},
    {VMOp::TexGather, Op<ToRegisterAndAcc, Mov, Gather>},
    {VMOp::TexGatherChained, Op<ToRegisterAndAcc, Mov, Gather>},
    {VMOp::TexGatherS, Op<ToComponent, Mov, Gather>},
    {VMOp::LoadTexGather, Op<ToAcc, Mov, Gather>},

    {VMOp::Mov, Op<ToRegister, Mov, A>},
    {VMOp::Abs, Op<ToRegister, Abs, A>},
    {VMOp::Clamp01, Op<ToRegister, Clamp01, A>},
    {VMOp::Neg, Op<ToRegister, Neg, A>},
    {VMOp::Add, Op<ToRegister, Add, A, B>},
    {VMOp::Sub, Op<ToRegisterAndAcc, Sub, A, B>},
    {VMOp::Mul, Op<ToRegisterAndAcc, Mul, A, B>},
    {VMOp::Max, Op<ToRegister, Max, A, B>},
    {VMOp::Min, Op<ToRegister, Min, A, B>},
    {VMOp::Floor, Op<ToRegister, Floor, A>},
    {VMOp::Fract, Op<ToRegister, Fract, A>},
    {VMOp::Mad, Op<ToRegister, Mad, A, B, C>},
    {VMOp::Select, Op<ToRegister, Select, A, B, C>},
    {VMOp::Ge, Op<ToRegister, Ge, A, B>},
    {VMOp::Lt, Op<ToRegister, Lt, A, B>},
    {VMOp::Lerp, Op<ToRegister, Lerp, A, B, C>},
    {VMOp::LerpS, Op<ToRegister, Lerp, A, BS, CS>},
    {VMOp::Dot3, Op<ToRegister, Dot3, A, B>},
    {VMOp::Cross, Op<ToRegister, Cross, A, B>},
    {VMOp::RcpX, Op<ToRegister, Rcp, AS>},
    {VMOp::RsqX, Op<ToRegister, Rsq, AS>},
    {VMOp::Swizzle, Op<ToRegister, Mov, Swizzled>},
    {VMOp::SplatX, Op<ToRegister, Mov, AS>},
    {VMOp::SwizzleXYXY, Op<ToRegisterAndAcc, Mov, Xyxy>},
    {VMOp::SwizzleZWZW, Op<ToRegister, Mov, Zwzw>},
    {VMOp::WriteMask, Op<ToRegister, Mov, Masked>},

    {VMOp::MovS, Op<ToComponent, Mov, AS>},
    {VMOp::AbsS, Op<ToComponent, Abs, AS>},
    {VMOp::Clamp01S, Op<ToComponent, Clamp01, AS>},
    {VMOp::NegS, Op<ToComponent, Neg, AS>},
    {VMOp::AddS, Op<ToComponent, Add, AS, BS>},
    {VMOp::SubS, Op<ToComponent, Sub, AS, BS>},
    {VMOp::MulS, Op<ToComponent, Mul, AS, BS>},
    {VMOp::MaxS, Op<ToComponent, Max, AS, BS>},
    {VMOp::MinS, Op<ToComponent, Min, AS, BS>},
    {VMOp::FloorS, Op<ToComponent, Floor, AS>},
    {VMOp::FractS, Op<ToComponent, Fract, AS>},
    {VMOp::MadS, Op<ToComponent, Mad, AS, BS, CS>},
    {VMOp::SelectS, Op<ToComponent, Select, AS, BS, CS>},
    {VMOp::GeS, Op<ToComponent, Ge, AS, BS>},
    {VMOp::LtS, Op<ToComponent, Lt, AS, BS>},
    {VMOp::Dot3S, Op<ToComponent, Dot3, A, B>},
    {VMOp::Dot4S, Op<ToComponent, Dot4, A, B>},
    {VMOp::Dot3HS, Op<ToComponent, Dot3H, A, B>},
    {VMOp::RcpS, Op<ToComponent, Rcp, AS>},
    {VMOp::RsqS, Op<ToComponent, Rsq, AS>},
    {VMOp::PowS, Op<ToComponent, Pow, AS, BS>},
    {VMOp::Log2S, Op<ToComponent, Log2, AS>},

    {VMOp::AccStore, Op<ToRegister, Mov, Acc>},
    {VMOp::AccAddStore, Op<ToRegisterAndAcc, Add, Acc, B>},
    {VMOp::LoadAdd, Op<ToAcc, Add, A, B>},
    {VMOp::AccAdd, Op<ToAcc, Add, Acc, B>},
    {VMOp::AccMulStore, Op<ToRegisterAndAcc, Mul, Acc, B>},
    {VMOp::LoadMul, Op<ToAcc, Mul, A, B>},
    {VMOp::AccMul, Op<ToAcc, Mul, Acc, B>},
    {VMOp::AccSubStore, Op<ToRegisterAndAcc, Sub, Acc, B>},
    {VMOp::LoadSub, Op<ToAcc, Sub, A, B>},
    {VMOp::AccSub, Op<ToAcc, Sub, Acc, B>},
    {VMOp::AccMadStore, Op<ToRegisterAndAcc, Mad, Acc, B, C>},
    {VMOp::LoadMad, Op<ToAcc, Mad, A, B, C>},
    {VMOp::AccMad, Op<ToAcc, Mad, Acc, B, C>},
    {VMOp::AccMaxStore, Op<ToRegisterAndAcc, Max, Acc, B>},
    {VMOp::LoadMax, Op<ToAcc, Max, A, B>},
    {VMOp::AccMax, Op<ToAcc, Max, Acc, B>},
    {VMOp::AccMinStore, Op<ToRegisterAndAcc, Min, Acc, B>},
    {VMOp::LoadMin, Op<ToAcc, Min, A, B>},
    {VMOp::AccMin, Op<ToAcc, Min, Acc, B>},
    {VMOp::AccClamp01Store, Op<ToRegisterAndAcc, Clamp01, Acc>},
    {VMOp::LoadClamp01, Op<ToAcc, Clamp01, A>},
    {VMOp::AccClamp01, Op<ToAcc, Clamp01, Acc>},
    {VMOp::AccAbsStore, Op<ToRegisterAndAcc, Abs, Acc>},
    {VMOp::AccAbs, Op<ToAcc, Abs, Acc>},
    {VMOp::LoadFloor, Op<ToAcc, Floor, A>},
    {VMOp::AccFloor, Op<ToAcc, Floor, Acc>},
    {VMOp::LoadXYXY, Op<ToAcc, Mov, Xyxy>},
    {VMOp::LoadZWZW, Op<ToAcc, Mov, Zwzw>},
    {VMOp::SAccSplatStore, Op<ToRegisterAndAcc, Mov, SAcc>},
    {VMOp::LoadSplatX, Op<ToAcc, Mov, AS>},
    {VMOp::SAccSplat, Op<ToAcc, Mov, SAcc>},
    {VMOp::MulChained, Op<ToRegisterAndAcc, Mul, A, B>},
    {VMOp::SubChained, Op<ToRegisterAndAcc, Sub, A, B>},
    {VMOp::SwizzleXYXYChained, Op<ToRegisterAndAcc, Mov, Xyxy>},

    {VMOp::SAccAddStore, Op<ToComponentAndSAcc, Add, SAcc, BS>},
    {VMOp::SLoadAdd, Op<ToSAcc, Add, AS, BS>},
    {VMOp::SAccAdd, Op<ToSAcc, Add, SAcc, BS>},
    {VMOp::SAccMulStore, Op<ToComponentAndSAcc, Mul, SAcc, BS>},
    {VMOp::SLoadMul, Op<ToSAcc, Mul, AS, BS>},
    {VMOp::SAccMul, Op<ToSAcc, Mul, SAcc, BS>},
    {VMOp::SAccSubStore, Op<ToComponentAndSAcc, Sub, SAcc, BS>},
    {VMOp::SLoadSub, Op<ToSAcc, Sub, AS, BS>},
    {VMOp::SAccSub, Op<ToSAcc, Sub, SAcc, BS>},
    {VMOp::SAccMadStore, Op<ToComponentAndSAcc, Mad, SAcc, BS, CS>},
    {VMOp::SLoadMad, Op<ToSAcc, Mad, AS, BS, CS>},
    {VMOp::SAccMad, Op<ToSAcc, Mad, SAcc, BS, CS>},
    {VMOp::SAccMaxStore, Op<ToComponentAndSAcc, Max, SAcc, BS>},
    {VMOp::SLoadMax, Op<ToSAcc, Max, AS, BS>},
    {VMOp::SAccMax, Op<ToSAcc, Max, SAcc, BS>},
    {VMOp::SAccMinStore, Op<ToComponentAndSAcc, Min, SAcc, BS>},
    {VMOp::SLoadMin, Op<ToSAcc, Min, AS, BS>},
    {VMOp::SAccMin, Op<ToSAcc, Min, SAcc, BS>},
    {VMOp::SAccClamp01Store, Op<ToComponentAndSAcc, Clamp01, SAcc>},
    {VMOp::SLoadClamp01, Op<ToSAcc, Clamp01, AS>},
    {VMOp::SAccClamp01, Op<ToSAcc, Clamp01, SAcc>},
    {VMOp::SAccFloorStore, Op<ToComponentAndSAcc, Floor, SAcc>},
    {VMOp::SLoadAbs, Op<ToSAcc, Abs, AS>},
    {VMOp::SAccAbs, Op<ToSAcc, Abs, SAcc>},
    {VMOp::SLoadNeg, Op<ToSAcc, Neg, AS>},
    {VMOp::SAccNeg, Op<ToSAcc, Neg, SAcc>},
};
static_assert(sizeof kSlots / sizeof(Slot) == kVMOpCount);

consteval SVMOpTable MakeTable()
{
    SVMOpTable table{.build = kThisBuild};
    for (const Slot& slot : kSlots)
        table.slots[static_cast<int>(slot.op)] = slot.routine;
    return table;
}

} // namespace
} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader

namespace Kestrine::KESTRINE_SIMD_BUILD {
constinit const SVMOpTable kVMOpTable = Shader::MakeTable();
}
