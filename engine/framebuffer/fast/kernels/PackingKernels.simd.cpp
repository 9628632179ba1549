/*
 * Converts between packed outside layouts and rows of whole samples, and fills in missing chroma.
 * Most unpacking is planned when compiling: a format type states where each sample's bits lie,
 * FieldByte turns that into a byte gather and FieldFactors into multipliers, and UnpackFields
 * applies both step by step through MapSteps. Whole-sample moves use the same gather with a list
 * of sample numbers. The chroma kernels work on pixels that are already unpacked, with chroma in
 * lanes 1 and 2. Each table entry states the step its kernel needs, and the vector count has to be
 * a multiple of the step's input.
 */
#include "engine/framebuffer/fast/kernels/PackingKernels.h"

#include "engine/framebuffer/fast/kernels/GatherBytes.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {
namespace {

/// The widest vector of T that a step's output divides into.
template <class T, int kOutputUnits>
using StepVector = std::conditional_t<kOutputUnits % 2 == 0, Native<T>, Vec<T, 16 / sizeof(T)>>;

/// Writes make.operator()<firstByte>(step) for every V of every step.
template <class V, int kIn, int kOut, class Make>
KESTRINE_INLINE void MapSteps(void* destination, const void* source, uint32_t count, Make make)
{
    // The division is exact because odd outputs use 16-byte vectors: nine units make nine stores,
    // while four make two stores of 32 bytes.
    constexpr int kVectors = kOut * kVectorBytes / sizeof(V);
    uint8_t* to = At(destination, 0);
    // Each output vector is stored before the next one gathers from the same step, so a row that
    // grows cannot be converted in place.
    for (size_t at = 0; at < BytesIn(count); at += kIn * kVectorBytes, to += kOut * kVectorBytes) {
        Unrolled<kVectors>([&]<int i> {
            Store(to + i * sizeof(V), make.template operator()<int{i * sizeof(V)}>(At(source, at)));
        });
    }
}

// Bit fields. A format says where the parts of each sample lie; a part touches at most two bytes.

struct SField
{
    int firstBit = 0; ///< In the step, counted from the end of the bytes that comes first.
    int width = 0;
    int position = 0; ///< Of its lowest bit in the sample.
};

template <int kSampleBits, bool kIsBigEndian, int kInput, int kOutput>
struct PackedBits
{
    static constexpr int kIn = kInput, kOut = kOutput, kBits = kSampleBits;
    // A 12-bit sample starts at bit 0 or 4 of a byte and fits in two bytes. A 14-bit one can start
    // at bit 6 and reach into a third, so it is split into two parts of 7 bits.
    static constexpr int kParts = kBits > 12 ? 2 : 1;
    static constexpr bool kBigEndian = kIsBigEndian, kAddsAlpha = false;

    static constexpr SField Field(int sample, int part)
    {
        // In big-endian order the part that comes first is the upper one: sample 1 of 14 bits has
        // bits 14 to 20 for position 7 and bits 21 to 27 for position 0.
        constexpr int kWidth = kBits / kParts;
        return {sample * kBits + part * kWidth, kWidth,
                (kBigEndian ? kParts - 1 - part : part) * kWidth};
    }
};

template <int kFirstBit, int kDistance, bool kAsPixels = false>
struct TenBitWords
{
    static constexpr int kIn = kAsPixels ? 2 : 4, kOut = kAsPixels ? 4 : 6, kBits = 10, kParts = 1;
    static constexpr bool kBigEndian = false, kAddsAlpha = kAsPixels;

    static constexpr SField Field(int sample, int)
    {
        constexpr int kPerWord = kAsPixels ? 4 : 3;
        // As pixels, every fourth sample has no bits in the word and gets an empty field, which
        // later becomes opaque alpha. With first bit 22 and distance -10, sample 4 of the
        // three-per-word form lies in word 1 at bit 32 + 22 - 10 = 44.
        const int inWord = sample % kPerWord;
        return inWord == 3 ? SField{}
                           : SField{sample / kPerWord * 32 + kFirstBit + inWord * kDistance, kBits};
    }
};

/// Twelve fields of 9 bits, three to a word, form a stream of nine samples.
struct NineBitFields
{
    static constexpr int kIn = 8, kOut = 9, kBits = 12, kParts = 2;
    static constexpr bool kBigEndian = false, kAddsAlpha = false;

    static constexpr SField Field(int sample, int part)
    {
        constexpr int kFirstBits[] = {10, 0, 32, 20, 52, 42, 74, 64, 96, 84, 116, 106};
        // Samples run through the 9-bit fields from the top bit down, so each takes the low bits
        // of one field and the top bits of the next. Sample 1 starts 12 bits in, 3 bits into field
        // 1: its upper 6 bits are at bit 0, and its lower 6 at 32 + 9 - 6 = 35.
        const int block = sample / 9 * 128, field = sample % 9 * 12 / 9;
        const int highBits = 9 - sample % 9 * 12 % 9, lowBits = 12 - highBits;
        return part == 0 ? SField{block + kFirstBits[field], highBits, lowBits}
                         : SField{block + kFirstBits[field + 1] + 9 - lowBits, lowBits, 0};
    }
};

/// The bytes of a 16-bit lane that holds the field.
template <class Format, int kPart>
constexpr int FieldByte(int i)
{
    const SField field = Format::Field(i / 2, kPart);
    // Big-endian fields put their earlier byte into the upper half of the lane.
    const int byte = field.firstBit / 8 + (Format::kBigEndian ? 1 - i % 2 : i % 2);
    // A byte that the field does not reach is zero instead. The last 7-bit part of a 112-byte step
    // starts at bit 889 in byte 111; without this test it would also ask for byte 112, outside the
    // step.
    return field.width != 0 && byte * 8 < field.firstBit + field.width ? byte : kZeroByte;
}

/// By lane. Multiplications stand in for shifts, which cannot differ between 16-bit lanes.
struct SFieldFactors
{
    uint16_t toTop[16], toPosition[16], mask[16], alpha[16];
};

template <class Format>
consteval SFieldFactors FieldFactors(int firstSample, int lanes, int part)
{
    SFieldFactors factors{};
    for (int i = 0; i < lanes; ++i) {
        const SField field = Format::Field(firstSample + i, part);
        // The first factor moves the field to the top of its lane, pushing out the bits above it.
        // Little-endian 12-bit sample 0 skips nothing and moves up by 4; sample 1 skips 4 bits and
        // stays. An empty field's factor wraps to zero, which does no harm as its bytes are zero.
        const int skipped = field.firstBit % 8;
        factors.toTop[i] =
            uint16_t(1 << (Format::kBigEndian ? skipped : 16 - skipped - field.width));
        // Taking the high half of a product with 2 to the power n shifts right by 16 - n. For the
        // upper 7-bit part at position 7, that is a shift by 2, from bits 9 to 15 down to 7 to 13.
        factors.toPosition[i] = 1 << (field.width + field.position);
        factors.mask[i] = ((1 << field.width) - 1) << field.position;
        // An empty field reads as the largest sample, 1023 for 10 bits.
        factors.alpha[i] = field.width == 0 ? (1 << Format::kBits) - 1 : 0;
    }
    return factors;
}

template <class Format, class V, int kFirstByte, int kPart>
KESTRINE_INLINE V ExtractFields(const uint8_t* step)
{
    static_assert(Format::kParts == 1 || !Format::kAddsAlpha, "split samples come without alpha");
    static constexpr SFieldFactors k = FieldFactors<Format>(kFirstByte / 2, kLanes<V>, kPart);
    const V top = GatherBytes<V, FieldByte<Format, kPart>, kFirstByte, Format::kIn * 16>(step) *
                  Load<V>(k.toTop);
    // Parts end at different positions, so the neighbouring bits below the field have to be masked
    // off. A sample in one part ends at bit 0, where the plain shift already drops them.
    if constexpr (Format::kParts > 1)
        return MultiplyHigh(top, Load<V>(k.toPosition)) & Load<V>(k.mask);
    else if constexpr (Format::kAddsAlpha)
        return top >> (16 - Format::kBits) | Load<V>(k.alpha);
    else
        return top >> (16 - Format::kBits);
}

template <class Format>
[[gnu::flatten]] void UnpackFields(void* destination, const void* source, uint32_t count,
                                   const void*)
{
    using V = StepVector<uint16_t, Format::kOut>;
    MapSteps<V, Format::kIn, Format::kOut>(
        destination, source, count, []<int kAt>(const uint8_t* step) {
            // The two parts occupy separate bits of the sample, so a bitwise or joins them.
            V samples = ExtractFields<Format, V, kAt, 0>(step);
            if constexpr (Format::kParts > 1)
                samples |= ExtractFields<Format, V, kAt, 1>(step);
            return samples;
        });
}

template <class Format>
constexpr SPackingKernel kUnpack = {UnpackFields<Format>, Format::kIn, Format::kOut};

void SubtractSaturated16(void* destination, const void* source, uint32_t count, const void*)
{
    // Saturation keeps 0 at 0 instead of wrapping to 65535.
    MapRow<Shorts>(destination, source, count,
                   [](Shorts v) { return SubtractSaturated(v, Splat<Shorts>(1)); });
}

/// From the third segment of 512 codes on, each doubles the slope. A code stands for the middle of
/// its interval.
void Decompand12To16(void* destination, const void* source, uint32_t count, const void*)
{
    using Codes = Native<int16_t>;
    constexpr int16_t kSegment = 512, kBlack = 256;
    MapRow<Shorts>(destination, source, count, [](Shorts v) {
        // Codes above 4095 count as 4095. This also keeps the signed comparison below valid and
        // the result within 16 bits.
        const Shorts code = Min(v, Splat<Shorts>(8 * kSegment - 1));
        const auto reaches = [=](int16_t first) {
            return As<uint16_t>(BitCast<Codes>(code) >= first);
        };
        Shorts slope = Splat<Shorts>(1);
#pragma GCC unroll 6
        // Adding the masked slope to itself doubles it at each threshold reached, giving 1 in the
        // first two segments, then 2, 4 and so on up to 64.
        for (int16_t first = 2 * kSegment; first < 8 * kSegment; first += kSegment)
            slope += slope & reaches(first);
        // Zero in the first segment, which starts at 0; elsewhere a segment starts at 512 times
        // its slope.
        const Shorts base = slope & reaches(kSegment);
        // Code 1600 is 64 into the segment from 1536, with slope 4: 64 * 4 + 4 * 512 + 1 = 2305,
        // and 2049 once black is taken off. The last term is the middle of the interval, and
        // saturates to 0 for slopes 1 and 2.
        const Shorts linear = (code & (kSegment - 1)) * slope + base * kSegment +
                              SubtractSaturated(base >> 1, Splat<Shorts>(1));
        return SubtractSaturated(linear, Splat<Shorts>(kBlack));
    });
}

// Moving whole samples.

/// Every group of kGroup source samples gives those named.
template <int kBytes, int kGroup, int... kSample>
constexpr int SampleByte(int i)
{
    // Expanding 16-bit RGB to four channels, result byte 11 is the second byte of sample 5, which
    // is entry 1 of group 1: (1 * 3 + 1) * 2 + 1 = 9.
    constexpr int kSamples[] = {kSample...}, kCount = sizeof...(kSample);
    const int group = i / kBytes / kCount, sample = kSamples[i / kBytes % kCount];
    return sample == kZeroByte ? kZeroByte : (group * kGroup + sample) * kBytes + i % kBytes;
}

template <auto kSourceOf, int kIn, int kOut>
[[gnu::flatten]] void MoveSamples(void* destination, const void* source, uint32_t count,
                                  const void* constants)
{
    using V = StepVector<uint8_t, kOut>;
    // Sixteen bytes are read here even by moves without alpha, so a pattern must be supplied. It
    // has to be zero wherever a sample is moved, since it is combined by a bitwise or.
    const V alpha = LoadRepeated<V>(constants);
    MapSteps<V, kIn, kOut>(destination, source, count, [=]<int kAt>(const uint8_t* step) {
        return GatherBytes<V, kSourceOf, kAt, kIn * 16>(step) | alpha;
    });
}

// The output follows from the sample list: RGB to four channels reads 3 units and writes 3 * 4 / 3
// = 4. A step must hold whole groups, and the division must leave no remainder.
template <int kBytes, int kIn, int kGroup, int... kSample>
constexpr SPackingKernel kMove = {
    MoveSamples<SampleByte<kBytes, kGroup, kSample...>, kIn, kIn* int{sizeof...(kSample)} / kGroup>,
    kIn, kIn * sizeof...(kSample) / kGroup};

constexpr int _ = kZeroByte;

template <int kChannels, int kIn>
[[gnu::flatten]] void PackWord10(void* destination, const void* source, uint32_t count, const void*)
{
    constexpr int kOut = kIn * 2 / kChannels;
    MapSteps<Words, kIn, kOut>(destination, source, count, []<int kAt>(const uint8_t* step) {
        // Each word gets samples 0 and 1 in its lower and upper half. Shifting by 22 puts sample 0
        // at bits 22 to 31 and pushes sample 1 out; sample 1 goes to bits 12 to 21 and the third
        // to bits 2 to 11. Samples 1, 2, 3 give 0x0040200C.
        const auto two = GatherBytes<Words, SampleByte<2, kChannels, 0, 1>, kAt, kIn * 16>(step);
        const auto third = GatherBytes<Words, SampleByte<2, kChannels, 2, _>, kAt, kIn * 16>(step);
        return two << 22 | (two >> 4 & 0x003FF000) | (third << 2 & 0x00000FFC);
    });
}

// Chroma.

template <class V>
KESTRINE_INLINE V WithChroma(V pixels, V chroma)
{
    // The expression is -1 for lanes 1 and 2 of each pixel and 0 for lanes 0 and 3.
    const auto isChroma = Generate<Like<int32_t, V>>([](int i) { return -((i + 1) % 4 / 2); });
    return isChroma ? chroma : pixels;
}

/// Gives complete(pair, next) every two pixels and the even pixel after them. The last odd pixel
/// has none, and repeats the chroma before it.
template <size_t kPairBytes, class Complete>
KESTRINE_INLINE void AlongPairs(uint32_t count, const void* constants, Complete complete)
{
    // With 8-byte pixels and width 5 the row ends at byte 40, so the pair at 16 takes its next
    // pixel from 32. With width 4 it ends at 32, and that pair averages its even pixel with
    // itself.
    const size_t end = Load<uint32_t>(constants) * (kPairBytes / 2);
    for (size_t at = 0; at < BytesIn(count); at += kPairBytes)
        complete(at, at + kPairBytes < Min(end, BytesIn(count)) ? at + kPairBytes : at);
}

void InterpolateChromaH16x4(void* destination, const void* source, uint32_t count,
                            const void* constants)
{
    constexpr U16x8 kOddChroma = {0, 0, 0, 0, 0, 0xFFFF, 0xFFFF, 0};
    AlongPairs<sizeof(U16x8)>(count, constants, [=](size_t at, size_t next) {
        const auto pair = Load<U16x8>(At(source, at));
        const U8x16 mean = As<uint8_t>(Average(pair, Load<U16x8>(At(source, next))));
        // The mean's useful chroma is in lanes 1 and 2, those of the even pixel; moving it up by 8
        // bytes brings it to lanes 5 and 6 of the odd one. Both loads precede the store, so the
        // row may be completed in place.
        Store(At(destination, at),
              (pair & ~kOddChroma) | (As<uint16_t>(ShiftBytes<-8>(mean)) & kOddChroma));
    });
}

void InterpolateChromaHF32x4(void* destination, const void* source, uint32_t count,
                             const void* constants)
{
    AlongPairs<2 * sizeof(F32x4)>(count, constants, [=](size_t at, size_t next) {
        const auto even = Load<F32x4>(At(source, at));
        const F32x4 mean = (even + Load<F32x4>(At(source, next))) * 0.5f;
        const F32x4 odd = WithChroma(Load<F32x4>(At(source, at + sizeof even)), mean);
        Store(At(destination, at), even);
        Store(At(destination, at + sizeof even), odd);
    });
}

void InterpolateChromaVF32x4(void* destination, const void* sources, uint32_t count, const void*)
{
    const auto from = Load<SRows<3>>(sources);
    for (size_t at = 0; at < BytesIn(count); at += sizeof(Floats)) {
        const Floats mean =
            (Load<Floats>(from.row[0] + at) + Load<Floats>(from.row[1] + at)) * 0.5f;
        // Only chroma comes from the rows above and below; lanes 0 and 3 stay those of the third
        // row.
        Store(At(destination, at), WithChroma(Load<Floats>(from.row[2] + at), mean));
    }
}

} // namespace

// Kernels built on MapRow state 4 units because they advance by 64-byte lines. The 4:2:2 lists
// leave lanes 1 and 2 of every odd pixel zero, the lanes that horizontal interpolation fills.
const SPackingKernels kPackingKernels = {
    .build = kThisBuild,
    .SubtractSaturated16 = {SubtractSaturated16, 4, 4},
    .UnpackFields12To16 = kUnpack<NineBitFields>,
    .UnpackPacked12LETo16 = kUnpack<PackedBits<12, false, 3, 4>>,
    .UnpackPacked12BETo16 = kUnpack<PackedBits<12, true, 3, 4>>,
    .UnpackPacked14BETo16 = kUnpack<PackedBits<14, true, 7, 8>>,
    .UnpackPacked10LETo16 = kUnpack<PackedBits<10, false, 5, 8>>,
    .UnpackPacked10BETo16 = kUnpack<PackedBits<10, true, 5, 8>>,
    .UnpackWord10DescendingTo16 = kUnpack<TenBitWords<22, -10>>,
    .UnpackWord10AscendingTo16 = kUnpack<TenBitWords<2, 10>>,
    .UnpackWord10LowTo16 = kUnpack<TenBitWords<0, 10>>,
    .UnpackWord10ToPixel16x4 = kUnpack<TenBitWords<22, -10, true>>,
    .Decompand12To16 = {Decompand12To16, 4, 4},
    .ExpandRGBToRGBA = {kMove<1, 3, 3, 0, 1, 2, _>, kMove<2, 3, 3, 0, 1, 2, _>,
                        kMove<4, 3, 3, 0, 1, 2, _>},
    .Widen8To16 = kMove<1, 2, 1, 0, _>,
    .KeepLowHalves = kMove<8, 4, 2, 0>,
    .KeepHighHalves = kMove<8, 4, 2, 1>,
    .RegroupPairs16 = kMove<2, 4, 8, 3, 0, 1, 4, 7, 2, 5, 6>,
    .RegroupPairsOpaque16 = kMove<2, 4, 8, 3, 0, 1, _, 7, 2, 5, _>,
    .Unpack422 = {kMove<1, 2, 4, 0, 1, 3, _, 2, _, _, _>, kMove<2, 2, 4, 0, 1, 3, _, 2, _, _, _>},
    .Unpack422Alpha16 = kMove<2, 4, 8, 1, 0, 4, 2, 5, _, _, 6>,
    .PackFourToThree = {kMove<1, 4, 4, 0, 1, 2>, kMove<2, 4, 4, 0, 1, 2>, kMove<4, 4, 4, 0, 1, 2>},
    .PackWord10From16x4 = {PackWord10<4, 4>, 4, 2},
    .PackWord10From16x3 = {PackWord10<3, 6>, 6, 4},
    .InterpolateChromaH16x4 = InterpolateChromaH16x4,
    .InterpolateChromaHF32x4 = InterpolateChromaHF32x4,
    .InterpolateChromaVF32x4 = InterpolateChromaVF32x4,
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD
