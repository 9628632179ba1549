/*
 * Converts rows between stored pixels and float R, G, B, A by one of two paths. The constructor
 * looks up vector kernels for the format, and Read and Write use them where they exist. Otherwise
 * the pixels go block by block through integer codes: a SampleCodec moves the codes to and from
 * memory, and a scale chosen by precision turns them into floats and back.
 */
#include "engine/framebuffer/samples/FloatPixelCodec.h"

#include "engine/framebuffer/color/ColorUtilities.h"
#include "engine/framebuffer/kernels/FloatRunKernels.h"
#include "engine/framebuffer/samples/HalfFloat.h"
#include "engine/framebuffer/samples/SampleCodec.h"

#include <bit>

namespace Kestrine {
namespace {

// Each scale turns the codes of one precision into floats and back.

template <uint32_t Largest, bool Rounds>
struct IntegerScale
{
    // Makes the pixel loop clamp before it calls Encode: converting a negative, too large or NaN
    // float to uint32_t is undefined.
    static constexpr bool kClamps = true;
    static float Decode(uint32_t code) { return static_cast<float>(code) / Largest; }
    static uint32_t Encode(float value)
    {
        // At 0.5 a byte gives 127 from 127.5, and ten bits give 512 from 511.5 + 0.5. A two-bit
        // alpha of 0.99 truncates from 2.97 to 2.
        return static_cast<uint32_t>(value * Largest + (Rounds ? 0.5f : 0.0f));
    }
};

// Bytes and the 2-bit alpha truncate, the wider precisions round: stored results depend on both.
using TwoBitScale = IntegerScale<3, false>;
using ByteScale = IntegerScale<255, false>;
using TenBitScale = IntegerScale<1023, true>;
using ShortScale = IntegerScale<65535, true>;

struct LongScale
{
    static constexpr bool kClamps = true;
    // UINT32_MAX rounds to 2^32 as a float, so the largest code reads as exactly 1.
    static float Decode(uint32_t code) { return static_cast<float>(code) * 0x1p-32f; }
    static uint32_t Encode(float value)
    {
        const float scaled = value * 0x1p32f + 0.5f;
        // 1.0 scales to 2^32, one past the largest code, and has to be caught before the cast.
        return scaled >= 0x1p32f ? UINT32_MAX : static_cast<uint32_t>(scaled);
    }
};

struct HalfScale
{
    static constexpr bool kClamps = false;
    static float Decode(uint32_t code) { return HalfToFloat(static_cast<uint16_t>(code)); }
    static uint32_t Encode(float value) { return FloatToHalfByTable(value); }
};

struct FloatScale
{
    // The bits are the value, so NaNs and values beyond 0..1 pass through unclamped.
    static constexpr bool kClamps = false;
    static float Decode(uint32_t code) { return std::bit_cast<float>(code); }
    static uint32_t Encode(float value) { return std::bit_cast<uint32_t>(value); }
};

uint32_t RedIndex(const SFrameBufferFormat& format)
{
    // Blue sits at 2 minus this index in both orders, with green at 1 between them.
    return format.channelOrder == ChannelOrder::RGB ? 0 : 2;
}

template <class Scale, class AlphaScale>
void Decode(const SFrameBufferFormat& format, std::span<const PixelCodes> pixels, float* rgba)
{
    const bool color = format.HasColor();
    const bool alpha = format.type == PixelType::RGBA;
    // Intensity keeps its one code at index 0, so all three channels read from there.
    const uint32_t red = color ? RedIndex(format) : 0;
    const uint32_t green = color ? 1 : 0;
    const uint32_t blue = color ? 2 - red : 0;
    for (const PixelCodes& pixel : pixels) {
        rgba[0] = Scale::Decode(pixel[red]);
        rgba[1] = Scale::Decode(pixel[green]);
        rgba[2] = Scale::Decode(pixel[blue]);
        rgba[3] = alpha ? AlphaScale::Decode(pixel[kAlphaChannel]) : 1.0f;
        rgba += kFloatsPerPixel;
    }
}

template <class Scale>
uint32_t EncodeLuminance(float r, float g, float b)
{
    return Scale::Encode(kLumaRed * r + kLumaGreen * g + kLumaBlue * b);
}

/// Unlike 8-bit colour, 8-bit intensity is rounded.
template <>
uint32_t EncodeLuminance<ByteScale>(float r, float g, float b)
{
    // Each term is scaled before the sum. Float rounding depends on that order, so folding this
    // into the general form could shift a result by one code.
    return static_cast<uint32_t>(r * kLumaRed * 255 + g * kLumaGreen * 255 + b * kLumaBlue * 255 +
                                 0.5f);
}

template <class Scale, class AlphaScale>
void Encode(const SFrameBufferFormat& format, const float* rgba, std::span<PixelCodes> pixels)
{
    const bool color = format.HasColor();
    const uint32_t red = RedIndex(format);
    for (PixelCodes& pixel : pixels) {
        // The colour's scale decides for alpha too, which works because both scales of each pair
        // in ScaleOf agree on kClamps.
        const auto input = [&](int c) { return Scale::kClamps ? ClampToUnit(rgba[c]) : rgba[c]; };
        if (color) {
            pixel[red] = Scale::Encode(input(0));
            pixel[1] = Scale::Encode(input(1));
            pixel[2 - red] = Scale::Encode(input(2));
            pixel[kAlphaChannel] = AlphaScale::Encode(input(3));
        } else
            pixel[0] = EncodeLuminance<Scale>(input(0), input(1), input(2));
        rgba += kFloatsPerPixel;
    }
}

struct ScaleFunctions
{
    void (*decode)(const SFrameBufferFormat&, std::span<const PixelCodes>, float*);
    void (*encode)(const SFrameBufferFormat&, const float*, std::span<PixelCodes>);
};

template <class Scale, class AlphaScale = Scale>
constexpr ScaleFunctions kScale{Decode<Scale, AlphaScale>, Encode<Scale, AlphaScale>};

const ScaleFunctions& ScaleOf(SamplePrecision precision)
{
    // Entries follow the numeric order of SamplePrecision. The index is not checked here, so
    // callers first make sure that the format has a SampleCodec.
    static constexpr std::array<ScaleFunctions, kSamplePrecisionCount> kScales{
        kScale<ByteScale>,  kScale<TenBitScale>, kScale<TenBitScale, TwoBitScale>,
        kScale<ShortScale>, kScale<HalfScale>,   kScale<LongScale>,
        kScale<FloatScale>};
    return kScales[static_cast<uint32_t>(precision)];
}

const FloatRunKernels* FindKernels(const SFrameBufferFormat& format)
{
    // Single bytes have no byte order, so the big-endian flag does not rule them out.
    if (!format.IsValid() || (format.bigEndian && format.precision != SamplePrecision::Int8))
        return nullptr;

    // The result points into this table and codecs keep it, so the table must outlive them.
    const SFloatRunKernelTable& table = FloatRunKernelTable();
    const auto byLayout = [&](const FloatRunKernelFamily& family) {
        if (!format.HasColor())
            return &family.intensity;
        const bool redFirst = format.channelOrder == ChannelOrder::RGB;
        if (format.type == PixelType::RGB)
            return redFirst ? &family.rgb : &family.bgr;
        return redFirst ? &family.rgba : &family.bgra;
    };
    switch (format.precision) {
    case SamplePrecision::Int8:
        return byLayout(table.int8);
    case SamplePrecision::Int16:
        return byLayout(table.int16);
    case SamplePrecision::Float16:
        return byLayout(table.float16);
    case SamplePrecision::Float32:
        return byLayout(table.float32);
    default:
        // The 10-bit and 32-bit integer precisions go through the codes.
        return nullptr;
    }
}

} // namespace

FloatPixelCodec::FloatPixelCodec(const SFrameBufferFormat& format)
    : mFormat(format), mKernels(FindKernels(format))
{}

void FloatPixelCodec::Read(const uint8_t* row, uint32_t x, uint32_t count, float* rgba) const
{
    // Widening x first keeps the byte offset from wrapping at 32 bits.
    if (mKernels)
        mKernels->read(rgba, row + size_t{x} * mKernels->bytesPerPixel, count);
    else
        ReadByCodes(row, x, count, rgba);
}

void FloatPixelCodec::Write(uint8_t* row, uint32_t x, uint32_t count, const float* rgba) const
{
    // Intensity has a vector writer only for 32-bit floats, so other intensity formats can read by
    // kernel yet write by codes.
    if (mKernels && mKernels->write)
        mKernels->write(row + size_t{x} * mKernels->bytesPerPixel, rgba, count);
    else
        WriteByCodes(row, x, count, rgba);
}

void FloatPixelCodec::ReadByCodes(const uint8_t* row, uint32_t x, uint32_t count, float* rgba) const
{
    const SampleCodec* codec = FindSampleCodec(mFormat);
    if (!codec)
        return;
    const auto decode = ScaleOf(mFormat.precision).decode;
    // Here first counts pixels from the start of this run, hence x + first within the row but
    // first alone within rgba.
    ForEachCodeBlock(count, [&](uint32_t first, std::span<PixelCodes> pixels) {
        codec->load(row, x + first, pixels);
        decode(mFormat, pixels, rgba + size_t{first} * kFloatsPerPixel);
    });
}

void FloatPixelCodec::WriteByCodes(uint8_t* row, uint32_t x, uint32_t count,
                                   const float* rgba) const
{
    const SampleCodec* codec = FindSampleCodec(mFormat);
    if (!codec)
        return;
    const auto encode = ScaleOf(mFormat.precision).encode;
    ForEachCodeBlock(count, [&](uint32_t first, std::span<PixelCodes> pixels) {
        encode(mFormat, rgba + size_t{first} * kFloatsPerPixel, pixels);
        codec->store(row, x + first, pixels);
    });
}

} // namespace Kestrine
