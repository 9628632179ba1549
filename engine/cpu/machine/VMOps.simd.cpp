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

    // Registers hold four floats for each pixel, so with `first` at 4 the vector starts at float
    // 16.
    int Offset() const { return first * kVMComponents; }
};

// Sources.

template <auto kOperand>
Color FromRegister(const Call& call)
{
    // Yields one vector for each of x, y, z and w, the form the functors work on. The operand must
    // point at a register's first float.
    return LoadTexels(call.operands.*kOperand + call.Offset());
}

template <auto kOperand>
F32 FromComponent(const Call& call)
{
    // The operand already points at the wanted component of pixel 0, so a stride of four floats
    // stays on that component. With `first` at 4, lane 2 reads float 16 + 8 = 24, which belongs to
    // pixel 6.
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
    // One float to a pixel, so the index is `first` itself and not Offset().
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
    // Clamping comes before the conversion, so that a far coordinate still ends up as an index in
    // the picture: -3.5 gives 0, and a value past the limit gives the last texel.
    const auto column = TruncateToInt(Min(Max(x, 0.0f), picture.x.nearestLimit));
    const auto row = TruncateToInt(Min(Max(y, 0.0f), picture.y.nearestLimit));
    float texels[kPixels * kVMComponents];
    for (int i = 0; i < kPixels; ++i) {
        const uint8_t* texel = picture.data + row[i] * picture.y.step + column[i] * picture.x.step;
        // With one channel just one float is loaded, since a load of four would take in other
        // texels and run past the end at the last one. Any other channel count is read as four
        // floats.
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
    // Only pixel 0's x and y count, whichever vector is being worked on. Truncating before the
    // pixel number is added keeps the texels consecutive: from x = -0.5, pixels 0, 1 and 2 read
    // columns 0, 1 and 2, where adding first would give 0, 0 and 1.
    F32 columns = Lanes::Truncate(Splat<F32>(call.operands.a[0]));
    for (int i = 0; i < kPixels; ++i)
        columns[i] += call.first + i;
    // The row is the same for all pixels. ReadPicture clamps the columns, so a run over the right
    // edge repeats the last texel.
    return ReadPicture(*call.operands.texture, columns, Splat<F32>(call.operands.a[1]));
}

Color Rearranged(const Color& color, const int64_t (&byteOffsets)[kVMComponents])
{
    // An offset of 8 bytes divided by the 4 of a float picks entry 2, which is z. Offsets have to
    // be 0, 4, 8 or 12, as the index is used unchecked.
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
    // Indexed by the number of the mask, not by its bits: entry 3 is Z alone, while X | Y stands
    // at 5 and is chosen by an offset of 5 * 16 = 80. The order has to match the list at
    // SVMOperands::offsets.
    constexpr uint8_t kMasks[] = {
        0,     X,     Y,     Z,         W,         X | Y,     X | Z,     X | W,
        Y | Z, Y | W, Z | W, X | Y | Z, X | Y | W, X | Z | W, Y | Z | W, X | Y | Z | W};
    const uint8_t mask = kMasks[call.operands.offsets[0] / sizeof(F32x4)];
    // The sink stores all four components, so those outside the mask are read from the destination
    // first and written back as they were.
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
    // Both get the same result, so a following _ACC or _ST form can go on from it without reading
    // the register.
    ToRegister(call, result);
    ToAcc(call, result);
}

void ToComponent(const Call& call, const Color& result)
{
    // The destination points at one component; the stride of four leaves the other three of each
    // pixel untouched.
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

// Builds one routine out of a sink, a functor and one source for each of the functor's arguments.
// All are template arguments, so each instance is a plain function that fits VMOpRoutine.
template <auto kSink, auto kFunctor, auto... kSources>
void Op(float* destination, const SVMOperands& operands, SVMAccumulators& accumulators)
{
    // Pixel 0 comes last: a row read takes its coordinates, and may overwrite them.
    for (int first = kVMBlockPixels - kPixels; first >= 0; first -= kPixels) {
        const Call call{destination, operands, accumulators, first};
        // The sources are read in full before the sink stores, which lets the destination be one
        // of them. ToColor accepts a Color or one float to a pixel, as with SPLAT, where the
        // component read by AS goes to all four.
        kSink(call, ToColor(kFunctor(kSources(call)...)));
    }
}

// Naming the operation beside its routine frees the list below from the enumerators' order.
struct Slot
{
    VMOp op;
    VMOpRoutine routine;
};

// A suffix shows in the sink and the first source: MAD_LD is ToAcc with A, MAD_ACC is ToAcc with
// Acc, and MAD_ST is ToRegisterAndAcc with Acc. Operand kinds can mix within a row: LRPS takes a
// register for `a` but components for `b` and `c`, and DP3s takes two registers but writes one
// component.
constexpr Slot kSlots[] = {
    {VMOp::TEX1D, Op<ToRegister, Mov, Read1D>},
    {VMOp::TEX2D, Op<ToRegister, Mov, Read2D>},
    {VMOp::TEX3D, Op<ToRegister, Mov, Read3D>},
    {VMOp::TEX_FAST, Op<ToRegisterAndAcc, Mov, Run>},
    {VMOp::TEX_FAST_CHAINED, Op<ToRegisterAndAcc, Mov, Run>},
    {VMOp::TEX1_FAST, Op<ToComponent, Mov, Run>},
    {VMOp::TEX_FAST_LD, Op<ToAcc, Mov, Run>},
    {VMOp::TEX, Op<ToRegisterAndAcc, Mov, Gather>},
    {VMOp::TEX_CHAINED, Op<ToRegisterAndAcc, Mov, Gather>},
    {VMOp::TEX1, Op<ToComponent, Mov, Gather>},
    {VMOp::TEX_LD, Op<ToAcc, Mov, Gather>},

    {VMOp::MOV, Op<ToRegister, Mov, A>},
    {VMOp::ABS, Op<ToRegister, Abs, A>},
    {VMOp::SAT, Op<ToRegister, Clamp01, A>},
    {VMOp::NEG, Op<ToRegister, Neg, A>},
    {VMOp::ADD, Op<ToRegister, Add, A, B>},
    {VMOp::SUB, Op<ToRegisterAndAcc, Sub, A, B>},
    {VMOp::MUL, Op<ToRegisterAndAcc, Mul, A, B>},
    {VMOp::MAX, Op<ToRegister, Max, A, B>},
    {VMOp::MIN, Op<ToRegister, Min, A, B>},
    {VMOp::FLR, Op<ToRegister, Floor, A>},
    {VMOp::FRC, Op<ToRegister, Fract, A>},
    {VMOp::MAD, Op<ToRegister, Mad, A, B, C>},
    {VMOp::CMP, Op<ToRegister, Select, A, B, C>},
    {VMOp::SGE, Op<ToRegister, Ge, A, B>},
    {VMOp::SLT, Op<ToRegister, Lt, A, B>},
    {VMOp::LRP, Op<ToRegister, Lerp, A, B, C>},
    {VMOp::LRPS, Op<ToRegister, Lerp, A, BS, CS>},
    {VMOp::DP3, Op<ToRegister, Dot3, A, B>},
    {VMOp::XPD, Op<ToRegister, Cross, A, B>},
    {VMOp::RCP, Op<ToRegister, Rcp, AS>},
    {VMOp::RSQ, Op<ToRegister, Rsq, AS>},
    {VMOp::SWZ, Op<ToRegister, Mov, Swizzled>},
    {VMOp::SPLAT, Op<ToRegister, Mov, AS>},
    {VMOp::XYXY, Op<ToRegisterAndAcc, Mov, Xyxy>},
    {VMOp::ZWZW, Op<ToRegister, Mov, Zwzw>},
    {VMOp::MOVMASK, Op<ToRegister, Mov, Masked>},

    {VMOp::MOVs, Op<ToComponent, Mov, AS>},
    {VMOp::ABSs, Op<ToComponent, Abs, AS>},
    {VMOp::SATs, Op<ToComponent, Clamp01, AS>},
    {VMOp::NEGs, Op<ToComponent, Neg, AS>},
    {VMOp::ADDs, Op<ToComponent, Add, AS, BS>},
    {VMOp::SUBs, Op<ToComponent, Sub, AS, BS>},
    {VMOp::MULs, Op<ToComponent, Mul, AS, BS>},
    {VMOp::MAXs, Op<ToComponent, Max, AS, BS>},
    {VMOp::MINs, Op<ToComponent, Min, AS, BS>},
    {VMOp::FLRs, Op<ToComponent, Floor, AS>},
    {VMOp::FRCs, Op<ToComponent, Fract, AS>},
    {VMOp::MADs, Op<ToComponent, Mad, AS, BS, CS>},
    {VMOp::CMPs, Op<ToComponent, Select, AS, BS, CS>},
    {VMOp::SGEs, Op<ToComponent, Ge, AS, BS>},
    {VMOp::SLTs, Op<ToComponent, Lt, AS, BS>},
    {VMOp::DP3s, Op<ToComponent, Dot3, A, B>},
    {VMOp::DP4s, Op<ToComponent, Dot4, A, B>},
    {VMOp::DPHs, Op<ToComponent, Dot3H, A, B>},
    {VMOp::RCPs, Op<ToComponent, Rcp, AS>},
    {VMOp::RSQs, Op<ToComponent, Rsq, AS>},
    {VMOp::POWs, Op<ToComponent, Pow, AS, BS>},
    {VMOp::LG2s, Op<ToComponent, Log2, AS>},

    {VMOp::STORE, Op<ToRegister, Mov, Acc>},
    {VMOp::ADD_ST, Op<ToRegisterAndAcc, Add, Acc, B>},
    {VMOp::ADD_LD, Op<ToAcc, Add, A, B>},
    {VMOp::ADD_ACC, Op<ToAcc, Add, Acc, B>},
    {VMOp::MUL_ST, Op<ToRegisterAndAcc, Mul, Acc, B>},
    {VMOp::MUL_LD, Op<ToAcc, Mul, A, B>},
    {VMOp::MUL_ACC, Op<ToAcc, Mul, Acc, B>},
    {VMOp::SUB_ST, Op<ToRegisterAndAcc, Sub, Acc, B>},
    {VMOp::SUB_LD, Op<ToAcc, Sub, A, B>},
    {VMOp::SUB_ACC, Op<ToAcc, Sub, Acc, B>},
    {VMOp::MAD_ST, Op<ToRegisterAndAcc, Mad, Acc, B, C>},
    {VMOp::MAD_LD, Op<ToAcc, Mad, A, B, C>},
    {VMOp::MAD_ACC, Op<ToAcc, Mad, Acc, B, C>},
    {VMOp::MAX_ST, Op<ToRegisterAndAcc, Max, Acc, B>},
    {VMOp::MAX_LD, Op<ToAcc, Max, A, B>},
    {VMOp::MAX_ACC, Op<ToAcc, Max, Acc, B>},
    {VMOp::MIN_ST, Op<ToRegisterAndAcc, Min, Acc, B>},
    {VMOp::MIN_LD, Op<ToAcc, Min, A, B>},
    {VMOp::MIN_ACC, Op<ToAcc, Min, Acc, B>},
    {VMOp::SAT_ST, Op<ToRegisterAndAcc, Clamp01, Acc>},
    {VMOp::SAT_LD, Op<ToAcc, Clamp01, A>},
    {VMOp::SAT_ACC, Op<ToAcc, Clamp01, Acc>},
    {VMOp::ABS_ST, Op<ToRegisterAndAcc, Abs, Acc>},
    {VMOp::ABS_ACC, Op<ToAcc, Abs, Acc>},
    {VMOp::FLR_LD, Op<ToAcc, Floor, A>},
    {VMOp::FLR_ACC, Op<ToAcc, Floor, Acc>},
    {VMOp::XYXY_LD, Op<ToAcc, Mov, Xyxy>},
    {VMOp::ZWZW_LD, Op<ToAcc, Mov, Zwzw>},
    {VMOp::SPLAT_ST, Op<ToRegisterAndAcc, Mov, SAcc>},
    {VMOp::SPLAT_LD, Op<ToAcc, Mov, AS>},
    {VMOp::SPLAT_ACC, Op<ToAcc, Mov, SAcc>},
    {VMOp::MUL_CHAINED, Op<ToRegisterAndAcc, Mul, A, B>},
    {VMOp::SUB_CHAINED, Op<ToRegisterAndAcc, Sub, A, B>},
    {VMOp::XYXY_CHAINED, Op<ToRegisterAndAcc, Mov, Xyxy>},

    {VMOp::ADDs_ST, Op<ToComponentAndSAcc, Add, SAcc, BS>},
    {VMOp::ADDs_LD, Op<ToSAcc, Add, AS, BS>},
    {VMOp::ADDs_ACC, Op<ToSAcc, Add, SAcc, BS>},
    {VMOp::MULs_ST, Op<ToComponentAndSAcc, Mul, SAcc, BS>},
    {VMOp::MULs_LD, Op<ToSAcc, Mul, AS, BS>},
    {VMOp::MULs_ACC, Op<ToSAcc, Mul, SAcc, BS>},
    {VMOp::SUBs_ST, Op<ToComponentAndSAcc, Sub, SAcc, BS>},
    {VMOp::SUBs_LD, Op<ToSAcc, Sub, AS, BS>},
    {VMOp::SUBs_ACC, Op<ToSAcc, Sub, SAcc, BS>},
    {VMOp::MADs_ST, Op<ToComponentAndSAcc, Mad, SAcc, BS, CS>},
    {VMOp::MADs_LD, Op<ToSAcc, Mad, AS, BS, CS>},
    {VMOp::MADs_ACC, Op<ToSAcc, Mad, SAcc, BS, CS>},
    {VMOp::MAXs_ST, Op<ToComponentAndSAcc, Max, SAcc, BS>},
    {VMOp::MAXs_LD, Op<ToSAcc, Max, AS, BS>},
    {VMOp::MAXs_ACC, Op<ToSAcc, Max, SAcc, BS>},
    {VMOp::MINs_ST, Op<ToComponentAndSAcc, Min, SAcc, BS>},
    {VMOp::MINs_LD, Op<ToSAcc, Min, AS, BS>},
    {VMOp::MINs_ACC, Op<ToSAcc, Min, SAcc, BS>},
    {VMOp::SATs_ST, Op<ToComponentAndSAcc, Clamp01, SAcc>},
    {VMOp::SATs_LD, Op<ToSAcc, Clamp01, AS>},
    {VMOp::SATs_ACC, Op<ToSAcc, Clamp01, SAcc>},
    {VMOp::FLRs_ST, Op<ToComponentAndSAcc, Floor, SAcc>},
    {VMOp::ABSs_LD, Op<ToSAcc, Abs, AS>},
    {VMOp::ABSs_ACC, Op<ToSAcc, Abs, SAcc>},
    {VMOp::NEGs_LD, Op<ToSAcc, Neg, AS>},
    {VMOp::NEGs_ACC, Op<ToSAcc, Neg, SAcc>},
};
// This compares counts only, so each operation must be listed exactly once: a duplicate would make
// up for a missing one, whose slot would stay null.
static_assert(sizeof kSlots / sizeof(Slot) == kVMOpCount);

consteval SVMOpTable MakeTable()
{
    // Slots start as null, and the loop then files each routine under its operation's number.
    SVMOpTable table{.build = kThisBuild};
    for (const Slot& slot : kSlots)
        table.slots[static_cast<int>(slot.op)] = slot.routine;
    return table;
}

} // namespace
} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader

namespace Kestrine::KESTRINE_SIMD_BUILD {
// constinit requires the table to be finished at compile time, so static objects elsewhere can use
// it in their constructors.
constinit const SVMOpTable kVMOpTable = Shader::MakeTable();
}
