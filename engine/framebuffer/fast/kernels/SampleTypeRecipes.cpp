// The recipes that change the type of samples. Without F16C, halves go through tables, which
// truncate toward integers and flush denormal halves where the instructions round.
#include "engine/framebuffer/fast/kernels/SampleTypeKernels.h"
#include "engine/framebuffer/fast/recipes/Recipes.h"
#include "engine/framebuffer/samples/HalfFloat.h"

#include <bit>
#include <mutex>

using namespace Kestrine;
using enum CUlFastDataType;

namespace {

// The constants hold the address of the table, not its entries, so the table must outlive the
// recipe and have an entry for every value of From. Copying through memcpy allows rows at any
// address.
template <class From, class To>
void LookUp(void* destination, const void* source, uint32_t count, const void* constants)
{
    const To* table;
    std::memcpy(&table, constants, sizeof table);
    for (size_t i = 0; i < size_t{count} * kFastVectorBytes / sizeof(From); ++i) {
        From index;
        std::memcpy(&index, static_cast<const uint8_t*>(source) + i * sizeof(From), sizeof index);
        std::memcpy(static_cast<uint8_t*>(destination) + i * sizeof(To), &table[index], sizeof(To));
    }
}

// Only for integer types, whose largest value is not 0. The division is done in double and rounded
// to float once.
float UnitOf(CUlFastDataType type)
{
    return static_cast<float>(1.0 / GetMaxSampleValue(type));
}

/// Each table is made on first use. It has an entry for every bit pattern, since the padding of a
/// row may hold anything.
template <class From, class To>
FastRecipe BuildTableRecipe(CUlFastDataType from, CUlFastDataType to)
{
    // One set exists for each pair of template arguments. The first index tells whether halves are
    // the source, the second is the type on the other side, so neither direction overwrites the
    // other.
    static struct
    {
        std::once_flag made;
        std::vector<To> entries;
    } tables[2][static_cast<size_t>(UInt9) + 1];

    auto& table = tables[from == Float16][static_cast<size_t>(from == Float16 ? to : from)];
    // Threads that ask for the same table at once wait until it is filled. The entries are not
    // resized afterwards, so the address handed to recipes stays valid.
    std::call_once(table.made, [&] {
        // The product binds before the shift: 256 entries for bytes, 65536 for 16 bits.
        table.entries.resize(size_t{1} << 8 * sizeof(From));
        for (size_t i = 0; i < table.entries.size(); ++i) {
            const float value = from == Float16 ? HalfToFloat(static_cast<uint16_t>(i))
                                                : static_cast<float>(i) * UnitOf(from);
            table.entries[i] = static_cast<To>(EncodeSample(to, value));
        }
    });
    return FastRecipe(LookUp<From, To>).SetConstants(table.entries.data());
}

// One side is Float16 here, so a single test of the other side fixes both widths. Float32 results
// are stored as their bits in uint32_t.
FastRecipe BuildHalfTableRecipe(CUlFastDataType from, CUlFastDataType to)
{
    if (from == UInt8)
        return BuildTableRecipe<uint8_t, uint16_t>(from, to);
    if (to == UInt8)
        return BuildTableRecipe<uint16_t, uint8_t>(from, to);
    if (to == Float32)
        return BuildTableRecipe<uint16_t, uint32_t>(from, to);
    return BuildTableRecipe<uint16_t, uint16_t>(from, to);
}

FastRecipe BuildShiftRecipe(CUlFastDataType from, CUlFastDataType to)
{
    // The largest value of an integer type is all ones, so counting its bits gives the depth. From
    // 8 to 10 bits the gain is 2 and Convert8To16 shifts by 2; from 16 to 10 bits it is -6 and
    // Narrow16 shifts by 6.
    const SSampleTypeKernels& k = SampleTypeKernels();
    const int gained =
        std::popcount(GetMaxSampleValue(to)) - std::popcount(GetMaxSampleValue(from));
    const RecipeKernel kernel = gained > 0 ? (from == UInt8 ? k.Convert8To16 : k.Widen16)
                                           : (to == UInt8 ? k.Convert16To8 : k.Narrow16);
    return FastRecipe(kernel).SetConstants(static_cast<uint32_t>(std::abs(gained)));
}

// Float16 and the deeper integers share the size of 2 bytes, so size alone can't tell them apart
// and Float16 is tested by name. Null means that this build has no instructions for halves.
RecipeKernel ChooseFloatKernel(CUlFastDataType from, CUlFastDataType to)
{
    const SSampleTypeKernels& k = SampleTypeKernels();
    if (from == Float32)
        return KernelFor({k.ConvertF32To8, to == Float16 ? k.ConvertF32ToF16 : k.ConvertF32To16},
                         to);
    if (from == Float16)
        return KernelFor({k.ConvertF16To8, k.ConvertF16To16, k.ConvertF16ToF32}, to);
    if (to == Float16)
        return KernelFor({k.Convert8ToF16, k.Convert16ToF16}, from);
    return KernelFor({k.Convert8ToF32, k.Convert16ToF32}, from);
}

FastRecipe BuildFloatRecipe(CUlFastDataType from, CUlFastDataType to, const float* channelScale)
{
    const RecipeKernel kernel = ChooseFloatKernel(from, to);
    if (!kernel)
        return BuildHalfTableRecipe(from, to);

    // Integer sources are multiplied by 1 / largest, such as 1 / 255; float sources by the largest
    // value of the target. Between two float types this is 0, which does no harm because those
    // kernels ignore the scale.
    const float scale =
        GetMaxSampleValue(from) != 0 ? UnitOf(from) : static_cast<float>(GetMaxSampleValue(to));
    SScaleConstants constants;
    // Lanes differ only toward Float32, where lane i takes the factor of channel i on top of the
    // common scale.
    for (int lane = 0; lane < 4; ++lane)
        constants.scale[lane] = channelScale && to == Float32 ? channelScale[lane] * scale : scale;
    return FastRecipe(kernel).SetConstants(constants);
}

} // namespace

FastRecipe BuildConvertDataType(CUlFastDataType from, CUlFastDataType to, const float* channelScale)
{
    // The range test relies on None being the lowest of the supported types and UInt9 the highest.
    // Equal types need no conversion and give an empty recipe too.
    if (from == to || std::min(from, to) == None || std::max(from, to) > UInt9)
        return {};
    FastRecipe recipe = GetMaxSampleValue(from) != 0 && GetMaxSampleValue(to) != 0
                            ? BuildShiftRecipe(from, to)
                            : BuildFloatRecipe(from, to, channelScale);
    // For any type this is 32 samples: 2 vectors of bytes, 4 of 16-bit samples or 8 of floats.
    // That matches the longest step of the float kernels, so they need no tail.
    recipe.inputUnits = 2 * GetBytesPerSample(from);
    recipe.outputUnits = 2 * GetBytesPerSample(to);
    return recipe;
}

// The caller keeps ownership of the table, which needs 65536 entries.
FastRecipe BuildLookup16(const uint16_t* table)
{
    return FastRecipe(LookUp<uint16_t, uint16_t>).SetConstants(table);
}
