/*
 * Converts colour frames between different precisions by the first route that fits: a kernel that
 * keeps high bits, a shift of ten-bit codes, a read as float pixels, or a table lookup. The order
 * of the tests in Convert decides the resulting values, because the first two routes truncate
 * where the table rounds. Once a route is chosen its result is final; a failure does not lead on
 * to the next. The tables are the only shared state: they are built under a lock on first use and
 * then only read.
 */
#include "engine/framebuffer/convert/CUlDefaultChannelConverter.h"

#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/convert/ConvertRows.h"
#include "engine/framebuffer/samples/FloatPixelCodec.h"
#include "engine/framebuffer/samples/HalfFloat.h"
#include "engine/framebuffer/samples/SampleCodec.h"
#include "platform/core/AllocationFailures.h"

#include <bit>
#include <mutex>
#include <new>

using namespace Kestrine;
using enum SamplePrecision;

namespace {

bool IsTenBit(SamplePrecision precision)
{
    return precision == Int10 || precision == Int10Plus2;
}

double ValueOfCode(SamplePrecision precision, uint32_t code)
{
    if (precision != Float16)
        return static_cast<double>(code) / GetUnitCode(precision);
    // Infinities of either sign and NaNs all count as very bright.
    constexpr double kNotFinite = 1e9;
    // A finite number is needed here: std::clamp lets a NaN through, and casting a NaN to an
    // integer in CodeOfValue would be undefined.
    return (code & kHalfExponentMask) == kHalfExponentMask
               ? kNotFinite
               : HalfToFloat(static_cast<uint16_t>(code));
}

uint32_t CodeOfValue(SamplePrecision precision, double value)
{
    if (precision == Float32)
        return std::bit_cast<uint32_t>(static_cast<float>(value));
    if (precision == Float16)
        return FloatToHalfByTable(static_cast<float>(value));
    const double largest = GetUnitCode(precision);
    // Adding 0.5 rounds to the nearest code, and the clamp sends negative values to 0 and values
    // above 1 to the largest code. A double holds every 32-bit code exactly, so the cast always
    // fits.
    return static_cast<uint32_t>(std::clamp(value * largest + 0.5, 0.0, largest));
}

/// The kernel, if any, for the conversions to 8-bit RGBA that keep the high bits of each sample
/// where the table would round.
RowKernel FindTruncatingKernel(const CUlComplexFrameBuffer& source,
                               const CUlComplexFrameBuffer& destination)
{
    const SFrameBufferFormat& from = source.GetFormat();
    const SFrameBufferFormat& to = destination.GetFormat();
    if (to.precision != Int8 || to.type != PixelType::RGBA)
        return nullptr;

    const SConverterKernels& k = ConverterKernels();
    const bool exchange = from.channelOrder != to.channelOrder;
    if (from.precision == Int10 && !from.IsPacked()) {
        if (from.bigEndian)
            return exchange ? k.UnpackRGB10BEToBGRA8 : k.UnpackRGB10BEToRGBA8;
        return exchange ? k.UnpackRGB10LEToBGRA8 : k.UnpackRGB10LEToRGBA8;
    }
    // The byte order needs no test, since CanConvert has already refused big-endian 16-bit sources
    // for 8-bit destinations. Rows whose stride is not a whole number of samples, or of
    // destination pixels, go to the table and are rounded instead.
    if (from.precision == Int16 && source.GetLineStride() % sizeof(uint16_t) == 0 &&
        destination.GetLineStride() % sizeof(uint32_t) == 0) {
        if (from.type == PixelType::RGBA)
            return exchange ? k.ConvertRGBA16ToBGRA8 : k.ConvertRGBA16ToRGBA8;
        return exchange ? k.ConvertRGB16ToBGRA8 : k.ConvertRGB16ToRGBA8;
    }
    return nullptr;
}

/// Whether reading the source as float pixels gives the very values of the table, only faster.
bool EqualsFloatRead(const SFrameBufferFormat& from, const SFrameBufferFormat& to)
{
    // The reader writes four native floats per pixel directly into the destination row, so no
    // other destination layout will do.
    return (from.precision == Int8 || from.precision == Int16) && to.precision == Float32 &&
           to.type == PixelType::RGBA && !to.bigEndian;
}

bool ConvertByFloatRead(const CUlComplexFrameBuffer& source, CUlComplexFrameBuffer& destination)
{
    SFrameBufferFormat from = source.GetFormat();
    // The codec puts red first, but the destination may want blue first. Relabelling the source
    // makes the codec exchange channels only when the two orders differ: from BGR to BGR the
    // source is called RGB, and the channels stay where they are.
    from.channelOrder =
        from.channelOrder == destination.GetChannelOrder() ? ChannelOrder::RGB : ChannelOrder::BGR;
    const FloatPixelCodec reader(from);
    return ConvertRows(source, destination, [&](uint8_t* to, const uint8_t* row) {
        reader.Read(row, 0, source.GetWidth(), reinterpret_cast<float*>(to));
    });
}

/// `map` turns a code of the source's precision into one of the destination's.
template <class Map>
bool ConvertCodes(const CUlComplexFrameBuffer& source, CUlComplexFrameBuffer& destination, Map map)
{
    // Indexed by the two-bit alpha code, this puts alpha on the colours' ten-bit scale so that one
    // map serves all four channels. Codes 1 and 2 both become 512, about half.
    static constexpr std::array<uint32_t, 4> kTwoBitAlphaAsTenBits{0, 512, 512, 1023};
    const SFrameBufferFormat& from = source.GetFormat();
    const SFrameBufferFormat& to = destination.GetFormat();
    const SampleCodec& reader = *FindSampleCodec(from);
    const SampleCodec& writer = *FindSampleCodec(to);
    const bool exchange = from.channelOrder != to.channelOrder;
    const bool hasAlpha = from.type == PixelType::RGBA;
    const bool twoBitAlpha = from.precision == Int10Plus2;
    const uint32_t opaque = GetUnitCode(from.precision);

    const auto change = [=](PixelCodes& p) {
        // A source without alpha gets its own precision's code for 1.0, which `map` then turns
        // into the destination's.
        const uint32_t alpha = !hasAlpha     ? opaque
                               : twoBitAlpha ? kTwoBitAlphaAsTenBits[p[kAlphaChannel]]
                                             : p[kAlphaChannel];
        p = {map(exchange ? p[2] : p[0]), map(p[1]), map(exchange ? p[0] : p[2]), map(alpha)};
    };
    return ConvertRows(source, destination, [&](uint8_t* toRow, const uint8_t* fromRow) {
        TranscodeRow(writer, toRow, reader, fromRow, source.GetWidth(), change);
    });
}

} // namespace

bool CUlDefaultChannelConverter::CanConvert(const Format& source, const Format& destination) const
{
    const SamplePrecision from = source.precision;
    const SamplePrecision to = destination.precision;
    if (!source.IsValid() || !destination.IsValid() || !source.HasColor() ||
        !destination.HasColor() || from == to || to == Int10Plus2)
        return false;
    switch (from) {
    case Int8:
        return true;
    case Int10:
    case Int10Plus2:
        // The two ten-bit precisions do not convert into each other here; the opposite direction
        // was refused above.
        return to != Int10;
    case Int16:
        return to != Int8 || !source.bigEndian;
    case Float16:
        return !source.bigEndian;
    // A table for 32-bit samples would need an entry for each of 2^32 codes, so these sources are
    // left to other converters.
    default:
        return false;
    }
}

bool CUlDefaultChannelConverter::Convert(const Frame& source, Frame& destination) const
{
    const Format& from = source.GetFormat();
    const Format& to = destination.GetFormat();
    if (!CanConvert(from, to))
        return false;

    if (const RowKernel kernel = FindTruncatingKernel(source, destination))
        return ConvertRowsWithKernel(source, destination, kernel);
    // Dropping two bits matches the truncation of the kernels, which serve only RGBA destinations.
    // Code 3 becomes 0 here, while the table would round 3/1023 of 255 up to 1.
    if (IsTenBit(from.precision) && !from.IsPacked() && to.precision == Int8 &&
        to.type == PixelType::RGB)
        return ConvertCodes(source, destination, [](uint32_t code) { return code >> 2; });

    // Joining address and stride with OR tests both at once: if neither has a low bit set, each
    // row starts on a float boundary. Unaligned frames take the table, which gives the same
    // values.
    const bool floatsAligned =
        (reinterpret_cast<uintptr_t>(destination.GetConstData()) | destination.GetLineStride()) %
            alignof(float) ==
        0;
    if (EqualsFloatRead(from, to) && floatsAligned)
        return ConvertByFloatRead(source, destination);

    const std::span<const uint32_t> table = GetLookupTables(from.precision, to.precision);
    return !table.empty() &&
           ConvertCodes(source, destination, [table](uint32_t code) { return table[code]; });
}

std::span<const uint32_t> CUlDefaultChannelConverter::GetLookupTables(SamplePrecision source,
                                                                      SamplePrecision destination)
{
    static std::mutex mutex;
    static std::vector<uint32_t> cache[kSamplePrecisionCount][kSamplePrecisionCount];
    if (source > Float32 || destination > Float32)
        return {};

    const std::lock_guard lock(mutex);
    std::vector<uint32_t>& table =
        cache[static_cast<uint32_t>(source)][static_cast<uint32_t>(destination)];
    // A failed build leaves the table empty, so the next call tries again. A filled table is not
    // touched again, which keeps the returned span valid after the lock is released.
    if (table.empty())
        BuildLookupTable(source, destination, table);
    return table;
}

bool CUlDefaultChannelConverter::BuildLookupTable(SamplePrecision source,
                                                  SamplePrecision destination,
                                                  std::vector<uint32_t>& table)
{
    if (source > Float16 || destination > Float32)
        return false;
    try {
        // One entry for each possible code, so 8-bit sources need 256 and 16-bit sources 65536.
        table.resize(size_t{1} << Format(PixelType::RGB, source).GetBitsPerChannel());
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        return false;
    }
    for (uint32_t code = 0; code < table.size(); ++code)
        table[code] = CodeOfValue(destination, ValueOfCode(source, code));
    return true;
}
