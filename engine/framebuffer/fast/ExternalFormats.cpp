/*
 * Describes how rows of pixels outside the engine are stored, and picks the unit in which their
 * bytes are swapped. A constant table holds one entry for each import code: its packing, the
 * buffer it goes into, and the unpacking and regrouping steps that lead there. FindImportFormat
 * turns a code into its entry, and GetRowBytes on that entry turns a width into the length of a
 * source row. The code's value is the table index, so a new code must take the same place in the
 * enum and the table; the static_assert compares only the lengths.
 */
#include "engine/framebuffer/fast/ExternalFormats.h"

#include "engine/foundation/files/CUlByteSink.h"

namespace {

using enum SImportFormat::Target;
using Code = FastImportCode;
using L = CUlFastChannelLayout;
using R = SImportFormat::Regrouping;
using T = CUlFastDataType;
using U = SImportFormat::Unpacking;

// In the order of the codes.
// clang-format off
constexpr SImportFormat kImportFormats[] = {
    { 4, 1,  1, T::None,   Interleaved, L::None,      U::None,           R::None},
    { 1, 1,  1, T::None,   Plane,       L::None,      U::None,           R::None},
    { 3, 1,  1, T::None,   Interleaved, L::None,      U::None,           R::AddAlpha},
    { 4, 1,  1, T::None,   Interleaved, L::None,      U::None,           R::None},
    { 2, 1,  1, T::None,   Interleaved, L::YCbCrA422, U::None,           R::None},
    { 4, 1,  1, T::UInt8,  Interleaved, L::None,      U::None,           R::None},
    { 1, 2,  1, T::UInt8,  ChromaPlane, L::YCbCrA422, U::None,           R::Spread},
    { 1, 2,  1, T::UInt8,  ChromaPlane, L::YCbCrA420, U::None,           R::Spread},
    { 2, 1,  1, T::UInt16, FewPlanes,   L::None,      U::SubtractOne,    R::None},
    {16, 9, 16, T::UInt12, FewPlanes,   L::None,      U::Fields12,       R::None},
    { 3, 2,  3, T::UInt12, FewPlanes,   L::None,      U::Packed12LE,     R::None},
    { 3, 2,  3, T::UInt12, FewPlanes,   L::None,      U::Packed12BE,     R::None},
    { 7, 4,  7, T::UInt14, FewPlanes,   L::None,      U::Packed14BE,     R::None},
    { 5, 4,  5, T::UInt10, FewPlanes,   L::None,      U::Packed10LE,     R::None},
    { 5, 4,  5, T::UInt10, FewPlanes,   L::None,      U::Packed10BE,     R::None},
    { 5, 2,  5, T::UInt10, FewPlanes,   L::None,      U::Packed10BE,     R::LowHalves},
    { 5, 2,  5, T::UInt10, FewPlanes,   L::None,      U::Packed10BE,     R::LowHalves,  Code::Raw10High},
    { 5, 2,  5, T::UInt10, FewPlanes,   L::None,      U::Packed10BE,     R::HighHalves, Code::Raw10Low},
    { 5, 2,  5, T::UInt10, FewPlanes,   L::None,      U::Packed10BE,     R::HighHalves},
    { 5, 1,  5, T::UInt10, Interleaved, L::RGBA,      U::Packed10BE,     R::Unmix},
    { 5, 1,  5, T::UInt10, Interleaved, L::RGBA,      U::Packed10BE,     R::UnmixOpaque},
    { 5, 1,  5, T::UInt10, Interleaved, L::YCbCrA,    U::Packed10BE,     R::Unmix},
    { 5, 1,  5, T::UInt10, Interleaved, L::YCbCrA,    U::Packed10BE,     R::UnmixOpaque},
    { 5, 1,  5, T::UInt10, Interleaved, L::YCbCrA422, U::Packed10BE,     R::LowHalves},
    { 5, 1,  5, T::UInt10, Interleaved, L::YCbCrA422, U::Packed10BE,     R::LowHalves,  Code::Pairs10High},
    { 5, 1,  5, T::UInt10, Interleaved, L::YCbCrA422, U::Packed10BE,     R::HighHalves},
    { 5, 2,  5, T::UInt10, Interleaved, L::YCbCrA422, U::Packed10BE,     R::None},
    { 8, 3,  8, T::UInt10, Interleaved, L::YCbCrA422, U::WordLow,        R::None},
    { 8, 3,  8, T::UInt10, Interleaved, L::YCbCrA422, U::WordDescending, R::None},
    { 4, 1,  1, T::UInt10, Interleaved, L::YCbCrA422, U::WordToPixel,    R::None},
    { 4, 1,  1, T::UInt10, Interleaved, L::YCbCrA,    U::WordToPixel,    R::None},
    { 4, 1,  1, T::UInt10, Interleaved, L::RGBA,      U::WordToPixel,    R::None},
    {16, 3,  4, T::UInt10, Interleaved, L::RGBA,      U::WordDescending, R::None},
    {16, 3,  4, T::UInt10, Interleaved, L::RGBA,      U::WordLow,        R::None},
    { 4, 3,  4, T::UInt10, FewPlanes,   L::None,      U::WordLow,        R::None},
    { 4, 3,  4, T::UInt10, FewPlanes,   L::None,      U::WordDescending, R::None},
    { 4, 3,  4, T::UInt10, FewPlanes,   L::None,      U::WordAscending,  R::None},
    { 3, 2,  3, T::UInt16, FewPlanes,   L::None,      U::Packed12BE,     R::Decompand},
    { 2, 1,  1, T::UInt16, FewPlanes,   L::None,      U::Decompand,      R::None},
};
// clang-format on

static_assert(std::size(kImportFormats) == static_cast<size_t>(Code::Raw16Companded) + 1);

} // namespace

FastSwapKind ChooseSwapKind(FastSwapKind given, CUlFastDataType type, bool inWords)
{
    // UInt8 is tested before `inWords`, so an Automatic swap of single bytes stays Automatic even
    // in words. An explicit kind is returned whatever the type.
    if (given != FastSwapKind::Automatic || type == T::UInt8)
        return given;
    // Samples packed into words have to be swapped as whole words, whatever their own size: UInt10
    // gives Bits32 in words and Bits16 outside them.
    return inWords || type == T::Float32 ? FastSwapKind::Bits32 : FastSwapKind::Bits16;
}

uint32_t SImportFormat::GetRowBytes(uint32_t width, CUlFastDataType sampleType) const
{
    // Only entries without a type of their own depend on `sampleType`, as their size counts
    // samples: three samples of UInt16 make 6 bytes. The other sizes are in bytes already.
    const uint32_t bytes = size * (type == T::None ? GetBytesPerSample(sampleType) : 1);
    // Rounds up twice, first to whole bytes and then to whole groups. With 5 bytes for 4 pixels
    // and a granule of 5, a width of 6 gives (30 + 3) / 4 = 8 and then 10, which is two full
    // groups.
    return static_cast<uint32_t>(RoundUpToMultiple((width * bytes + pixels - 1) / pixels, granule));
}

const SImportFormat* FindImportFormat(FastImportCode code)
{
    // A negative code becomes a huge index here, so the one comparison below rejects codes on both
    // sides of the table. The pointer leads into constant data that callers do not own.
    const auto index = static_cast<size_t>(code);
    return index < std::size(kImportFormats) ? &kImportFormats[index] : nullptr;
}
