/*
 * Converts between any two valid formats that both have colour or both lack it. Convert first asks
 * whether moving bytes is enough. If not, it offers the frames to the optimized converter and,
 * when that declines, reads and writes them as float RGBA in blocks. Pure moves are sorted by what
 * differs: type or channel order, then byte order, then nothing, which is a plain copy. Each test
 * relies on the earlier ones having ruled out their cases.
 */
#include "engine/framebuffer/convert/CUlFallbackFrameBufferConverter.h"

#include "engine/foundation/memory/MemoryKernels.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/convert/CUlOptimizedFrameBufferConverter.h"
#include "engine/framebuffer/convert/ConvertRows.h"
#include "engine/framebuffer/samples/FloatPixelCodec.h"

#include <algorithm>

using namespace Kestrine;

namespace {

bool ExchangesRedAndBlue(const SFrameBufferFormat& from, const SFrameBufferFormat& to)
{
    return from.HasColor() && from.channelOrder != to.channelOrder;
}

/// Whether the conversion only moves bytes about.
bool IsLayoutCompatible(const SFrameBufferFormat& from, const SFrameBufferFormat& to)
{
    // An 8-bit sample is a single byte, so even changes of type or channel order only move bytes.
    // Wider samples qualify only if type and order agree, though their byte order may differ.
    return from.precision == to.precision &&
           (from.precision == SamplePrecision::Int8 ||
            (from.type == to.type && !ExchangesRedAndBlue(from, to)));
}

bool ConvertThroughFloat(const CUlComplexFrameBuffer& source, CUlComplexFrameBuffer& destination)
{
    const FloatPixelCodec reader(source.GetFormat());
    const FloatPixelCodec writer(destination.GetFormat());
    const uint32_t width = source.GetWidth();
    return ConvertRows(source, destination, [&](uint8_t* to, const uint8_t* from) {
        // Working in blocks keeps the buffer at 2 KiB of stack for any width: a row of 300 pixels
        // is done as 128, 128 and 44.
        constexpr uint32_t kBlockPixels = 128;
        alignas(64) float block[kBlockPixels * kFloatsPerPixel];
        for (uint32_t x = 0, count = 0; x < width; x += count) {
            count = std::min(kBlockPixels, width - x);
            reader.Read(from, x, count, block);
            writer.Write(to, x, count, block);
        }
    });
}

bool ConvertSwappingBytes(const CUlComplexFrameBuffer& source, CUlComplexFrameBuffer& destination)
{
    const size_t rowBytes = source.GetFormat().GetRowBytes(source.GetWidth());
    // Everything that is not 16 bits per channel is reversed in units of 32 bits.
    const bool shortWords = source.GetFormat().GetBitsPerChannel() == 16;
    return ConvertRows(source, destination, [=](uint8_t* to, const uint8_t* from) {
        if (shortWords)
            SwapBytes16(to, from, rowBytes / sizeof(uint16_t));
        else
            SwapBytes32(to, from, rowBytes / sizeof(uint32_t));
    });
}

/// For 8-bit colour formats that differ in type or channel order.
RowKernel FindRearrangingKernel(const SFrameBufferFormat& from, const SFrameBufferFormat& to)
{
    const SConverterKernels& k = ConverterKernels();
    const bool exchange = ExchangesRedAndBlue(from, to);
    // Formats of equal type come here only when their channel orders differ, so the exchange is
    // the whole job.
    if (from.type == to.type)
        return to.type == PixelType::RGBA ? k.SwapRedBlue32 : k.SwapRedBlue24;
    if (to.type == PixelType::RGBA)
        return exchange ? k.ConvertRGB8ToBGRA8 : k.ConvertRGB8ToRGBA8;
    return exchange ? k.ConvertRGBA8ToBGR8 : k.ConvertRGBA8ToRGB8;
}

} // namespace

bool CUlFallbackFrameBufferConverter::CanConvert(const Format& source,
                                                 const Format& destination) const
{
    return source.IsValid() && destination.IsValid() && source.HasColor() == destination.HasColor();
}

bool CUlFallbackFrameBufferConverter::Convert(const Frame& source, Frame& destination) const
{
    const Format& from = source.GetFormat();
    const Format& to = destination.GetFormat();
    if (!CanConvert(from, to))
        return false;

    if (!IsLayoutCompatible(from, to))
        return CUlOptimizedFrameBufferConverter().Convert(source, destination) ||
               ConvertThroughFloat(source, destination);
    // Only 8-bit formats can pass this test, because IsLayoutCompatible turns away wider ones with
    // such differences.
    if (from.type != to.type || ExchangesRedAndBlue(from, to))
        return ConvertRowsWithKernel(source, destination, FindRearrangingKernel(from, to));
    // Single bytes have no byte order, so 8-bit frames whose flags differ are simply copied.
    if (from.bigEndian != to.bigEndian && from.precision != SamplePrecision::Int8)
        return ConvertSwappingBytes(source, destination);
    return CopyRows(source, destination);
}
