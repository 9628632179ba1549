// How a shader step is written. For kernel files only.
//
// A step is a struct. Its static members and its data members describe it: the members take their
// values from the binder, in the order of the step's registers. `Shade` is its formula.
//
//     struct Gamma : Step
//     {
//         static constexpr SStepInfo kInfo = {"Gamma"};
//         static constexpr auto kConstants = Constants(kSigns);
//         Color gamma = Uniform("gamma");
//
//         Color Shade(const Block& b) const { return SignedPowRgb(b.Source(), gamma); }
//     };
//
// It is named once more, in the KESTRINE_STEP_FAMILY at the end of its file. A new file is named in
// StepTable.cpp.
#pragma once

#include "engine/cpu/machine/ShaderPower.h"
#include "engine/cpu/machine/ShaderTables.h"
#include "engine/foundation/hash/NameHash.h"

// A step is initialised from its innermost base, however many bases lie between.
#pragma GCC diagnostic ignored "-Wmissing-braces"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {

// Constants. The binder loads them into the registers from 32 on; formulas name them directly, so
// that the compiler sees their values, and give tap offsets as plain integers.

constexpr SStepConstant Xy(float x, float y)
{
    return {{x, y, 0, 1}, 2};
}

constexpr SStepConstant Xyz(float x, float y, float z)
{
    return {{x, y, z, 1}, 3};
}

constexpr SStepConstant Xyzw(float x, float y, float z, float w)
{
    return {{x, y, z, w}, 4};
}

template <size_t kSize>
struct ConstantList
{
    static constexpr size_t kCount = kSize;
    SStepConstant items[kSize > 0 ? kSize : 1];
};

/// A number, a constant or a list of them, as a list.
template <class Part>
constexpr auto AsList(const Part& part)
{
    if constexpr (std::is_same_v<Part, SStepConstant>) {
        return ConstantList<1>{{part}};
    } else if constexpr (std::is_arithmetic_v<Part>) {
        const auto v = static_cast<float>(part);
        return ConstantList<1>{{{{v, v, v, v}, 1}}};
    } else {
        return part;
    }
}

template <class... Parts>
constexpr auto Constants(const Parts&... parts)
{
    ConstantList<(decltype(AsList(parts))::kCount + ... + 0)> all{};
    size_t next = 0;
    [[maybe_unused]] const auto append = [&](const auto& list) {
        for (size_t i = 0; i < list.kCount; ++i)
            all.items[next++] = list.items[i];
    };
    (append(AsList(parts)), ...);
    return all;
}

/// The same, but starting in the given register.
template <class... Parts>
constexpr auto ConstantsAt(uint32_t index, const Parts&... parts)
{
    auto all = Constants(parts...);
    all.items[0].index = index;
    return all;
}

inline constexpr SStepConstant kRec601Luma = Xyz(0.299, 0.587, 0.114);
/// What a negative colour's power is multiplied by.
inline constexpr SStepConstant kSigns = Xyzw(-1, -1, -1, 1);
/// The least divisor.
inline constexpr float kTiny = 1e-10f;

/// The kPixels pixels being computed, and the pictures around them. Taps must lie within the
/// step's reach; those beyond a picture repeat its edge. A positive dy is further down.
class Block
{
public:
    KESTRINE_INLINE Block(const SStepSpan& span, ptrdiff_t at) : mSpan(span), mAt(at) {}

    /// Of unit 0 or 1.
    KESTRINE_INLINE Color Texel(int unit, int dx = 0, int dy = 0) const
    {
        return LoadTexels(mSpan.rows[unit][kMaxStepReach + dy] + (mAt + dx) * kVMComponents);
    }

    /// The step's input, on unit 0.
    KESTRINE_INLINE Color Source(int dx = 0, int dy = 0) const { return Texel(0, dx, dy); }
    /// The program's source, on unit 1.
    KESTRINE_INLINE Color Second(int dx = 0, int dy = 0) const { return Texel(1, dx, dy); }

    /// The input of a step that reads one channel.
    KESTRINE_INLINE F32 Sample(int dx = 0, int dy = 0) const
    {
        return Load<F32>(mSpan.rows[0][kMaxStepReach + dy] + mAt + dx);
    }

    /// The pixels' centres: column and row plus one half.
    KESTRINE_INLINE F32 X() const
    {
        static constexpr float kCentres[] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f};
        return Load<F32>(kCentres) + static_cast<float>(mSpan.x + mAt);
    }

    KESTRINE_INLINE F32 Y() const { return Splat<F32>(static_cast<float>(mSpan.y) + 0.5f); }

private:
    const SStepSpan& mSpan;
    ptrdiff_t mAt;
};

/// The base of steps, and of the groups of uniforms that they share: `RangeKey key{*this};`.
/// Its functions may be used only while the members are initialised.
struct Step
{
    static constexpr auto kConstants = Constants();

    /// One that is not `wanted` keeps its register, but is not loaded and must not be used.
    KESTRINE_SHARED Color Uniform(const char* name, bool wanted = true) const
    {
        const float* v = binder->BindUniform(name, wanted);
        return {Splat<F32>(v[0]), Splat<F32>(v[1]), Splat<F32>(v[2]), Splat<F32>(v[3])};
    }

    bool Flag(uint32_t flag) const { return binder->GetFlag(flag); }

    SVMTexture Table(uint32_t unit, VMTextureTarget target, bool wanted = true) const
    {
        return wanted ? binder->RequireTable(unit, target) : SVMTexture{};
    }

    NativeKernelBinder* binder;
};

template <class S>
void BindStep(NativeKernelBinder& binder, void* state)
{
    static_assert(sizeof(S) <= kStepStateBytes && std::is_trivially_destructible_v<S>);
    static_assert(S::kInfo.reach <= kMaxStepReach);
    binder.BindConstants(S::kConstants.items, S::kConstants.kCount);
    const S step{Step{&binder}};
    __builtin_memcpy(state, &step, sizeof step);
}

template <class S>
[[gnu::flatten]] void ShadeSpan(const void* state, const SStepSpan& span)
{
    const S& step = *static_cast<const S*>(state);
    for (ptrdiff_t at = 0; at < span.pixelCount; at += kPixels)
        StoreTexels(span.output + at * kVMComponents, step.Shade(Block(span, at)));
}

consteval uint32_t HashOf(const SStepInfo& info)
{
    return info.hash != 0 ? info.hash : NameHash(info.name);
}

template <class... Steps>
inline constexpr SNativeKernel kKernelsOf[] = {
    {HashOf(Steps::kInfo), Steps::kInfo, kThisBuild, BindStep<Steps>, ShadeSpan<Steps>}...};

template <class... Steps>
consteval SStepFamily FamilyOf()
{
    static_assert(NameHashesDiffer(kKernelsOf<Steps...>,
                                   [](const SNativeKernel& kernel) { return kernel.info.name; }));
    return {kKernelsOf<Steps...>, sizeof...(Steps)};
}

/// Defines a file's table of steps. It belongs in the namespace Shader.
#define KESTRINE_STEP_FAMILY(Name, ...)                                                            \
    extern constinit const SStepFamily k##Name = FamilyOf<__VA_ARGS__>()

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
