/*
 * Turns the samples of a row into plain integer codes and back, for each combination of channel
 * count, precision and byte order. `Units` and `TenBitUnits` locate one sample, the two layouts
 * build pixels from samples, and `LoadRun` and `StoreRun` wrap a layout in a loop. These loops are
 * instantiated into constant tables from which `FindSampleCodec` picks an entry, so a caller pays
 * for one indirect call per run instead of one per pixel. The codecs keep no state and check no
 * bounds.
 */
#include "engine/framebuffer/samples/SampleCodec.h"

#include "engine/framebuffer/samples/HalfFloat.h"

#include <bit>
#include <cstring>

namespace Kestrine {
namespace {

/// A row seen as an array of `T`. Cropping may leave it at any address.
template <class T, bool BigEndian>
struct Units
{
    // Swapping bytes twice restores the value, so loading and storing share this function. Single
    // bytes fall through to the last branch.
    static T Ordered(T value)
    {
        if constexpr (BigEndian && sizeof(T) == 2)
            return __builtin_bswap16(value);
        else if constexpr (BigEndian && sizeof(T) == 4)
            return __builtin_bswap32(value);
        else
            return value;
    }

    static uint32_t Load(const uint8_t* row, size_t index)
    {
        T value;
        std::memcpy(&value, row + index * sizeof(T), sizeof(T));
        return Ordered(value);
    }

    static void Store(uint8_t* row, size_t index, uint32_t code)
    {
        const T value = Ordered(static_cast<T>(code));
        std::memcpy(row + index * sizeof(T), &value, sizeof(T));
    }
};

constexpr uint32_t kFieldMask = 0x3FF;
constexpr uint32_t kSpareBitsMask = 0x3;
constexpr uint32_t kFieldsPerWord = 3;

/// The fields of a 10-bit word start at bits 22, 12 and 2.
constexpr uint32_t FieldShift(size_t field)
{
    return static_cast<uint32_t>(22 - 10 * field);
}

/// A row seen as a sequence of 10-bit samples, three to a word.
template <bool BigEndian>
struct TenBitUnits
{
    using Words = Units<uint32_t, BigEndian>;

    static uint32_t Load(const uint8_t* row, size_t index)
    {
        // Sample 7, for example, is in word 2 as field 1, so it is shifted down by 12 bits.
        const uint32_t word = Words::Load(row, index / kFieldsPerWord);
        return word >> FieldShift(index % kFieldsPerWord) & kFieldMask;
    }

    static void Store(uint8_t* row, size_t index, uint32_t code)
    {
        const uint32_t shift = FieldShift(index % kFieldsPerWord);
        // A word can hold samples of neighbouring pixels, so the other two fields are read back
        // and kept, while the spare bits become zero. Two threads must therefore not store into
        // the same word at once. `code` must fit in 10 bits, or it would spill into the field
        // above.
        const uint32_t kept = ~(kFieldMask << shift | kSpareBitsMask);
        const uint32_t word = Words::Load(row, index / kFieldsPerWord);
        Words::Store(row, index / kFieldsPerWord, (word & kept) | code << shift);
    }
};

/// One sample after the other, pixel after pixel.
template <class Samples, uint32_t Channels>
struct SequenceLayout
{
    static void Load(const uint8_t* row, size_t x, PixelCodes& pixel)
    {
#pragma GCC unroll 4
        for (uint32_t c = 0; c < Channels; ++c)
            pixel[c] = Samples::Load(row, x * Channels + c);
    }

    static void Store(uint8_t* row, size_t x, const PixelCodes& pixel)
    {
#pragma GCC unroll 4
        for (uint32_t c = 0; c < Channels; ++c)
            Samples::Store(row, x * Channels + c, pixel[c]);
    }
};

/// One word to a pixel. A fourth channel has the two spare bits; intensity takes the first field.
template <bool BigEndian, uint32_t Channels>
struct WordLayout
{
    using Words = Units<uint32_t, BigEndian>;
    static constexpr uint32_t kFields = std::min(Channels, kFieldsPerWord);

    static void Load(const uint8_t* row, size_t x, PixelCodes& pixel)
    {
        const uint32_t word = Words::Load(row, x);
#pragma GCC unroll 4
        for (uint32_t c = 0; c < kFields; ++c)
            pixel[c] = word >> FieldShift(c) & kFieldMask;
        if constexpr (Channels > kFields)
            pixel[kAlphaChannel] = word & kSpareBitsMask;
    }

    static void Store(uint8_t* row, size_t x, const PixelCodes& pixel)
    {
        // The word belongs to this pixel alone, so it is built without reading the row. Alpha must
        // lie in 0 to 3 here, since higher bits would run into the field at bit 2.
        uint32_t word = Channels > kFields ? pixel[kAlphaChannel] : 0;
#pragma GCC unroll 4
        for (uint32_t c = 0; c < kFields; ++c)
            word |= pixel[c] << FieldShift(c);
        Words::Store(row, x, word);
    }
};

template <class Layout>
void LoadRun(const uint8_t* row, uint32_t x, std::span<PixelCodes> pixels)
{
    for (size_t i = 0; i < pixels.size(); ++i)
        Layout::Load(row, x + i, pixels[i]);
}

template <class Layout>
void StoreRun(uint8_t* row, uint32_t x, std::span<const PixelCodes> pixels)
{
    for (size_t i = 0; i < pixels.size(); ++i)
        Layout::Store(row, x + i, pixels[i]);
}

template <class Layout>
constexpr SampleCodec kCodec{LoadRun<Layout>, StoreRun<Layout>};

/// By precision.
template <bool BigEndian, uint32_t Channels>
constexpr std::array<SampleCodec, kSamplePrecisionCount> kCodecs{
    kCodec<SequenceLayout<Units<uint8_t, false>, Channels>>,
    Channels == kFieldsPerWord ? kCodec<WordLayout<BigEndian, Channels>>
                               : kCodec<SequenceLayout<TenBitUnits<BigEndian>, Channels>>,
    kCodec<WordLayout<BigEndian, Channels>>,
    kCodec<SequenceLayout<Units<uint16_t, BigEndian>, Channels>>,
    kCodec<SequenceLayout<Units<uint16_t, BigEndian>, Channels>>,
    kCodec<SequenceLayout<Units<uint32_t, BigEndian>, Channels>>,
    kCodec<SequenceLayout<Units<uint32_t, BigEndian>, Channels>>,
};

// The numeric value of the precision is the index, so the order of `kCodecs` has to follow the
// enumerators. Nothing is checked here; `FindSampleCodec` rejects invalid formats first. In the
// first 10-bit entry, three channels fill exactly one word, while pixel 1 of a four-channel row
// has samples 4 to 7, spread over words 1 and 2.
template <uint32_t Channels>
const SampleCodec* CodecWithChannels(const SFrameBufferFormat& format)
{
    const auto precision = static_cast<uint32_t>(format.precision);
    return &(format.bigEndian ? kCodecs<true, Channels> : kCodecs<false, Channels>)[precision];
}

} // namespace

const SampleCodec* FindSampleCodec(const SFrameBufferFormat& format)
{
    if (!format.IsValid())
        return nullptr;
    if (format.type == PixelType::Intensity)
        return CodecWithChannels<1>(format);
    return format.type == PixelType::RGB ? CodecWithChannels<3>(format)
                                         : CodecWithChannels<4>(format);
}

uint32_t GetUnitCode(SamplePrecision precision)
{
    // In the order of the precisions. Halves and floats use the bit pattern of 1.0, integers their
    // largest value; `at` throws for a value past the table.
    static constexpr std::array<uint32_t, kSamplePrecisionCount> kUnitCodes{
        0xFF, kFieldMask, kFieldMask, 0xFFFF, kHalfOne, 0xFFFFFFFF, std::bit_cast<uint32_t>(1.0f)};
    return kUnitCodes.at(static_cast<uint32_t>(precision));
}

} // namespace Kestrine
