/*
 * Predicts with plain scalar formulas what a frame conversion must yield and compares the real
 * result with that, pixel by pixel. ConvertedCopy and ConvertInPlace are held to
 * ModelOfFirstConverter, ConvertInto to ModelOfFallback, in which the first model also ends. The
 * models get whole frames rather than formats because line strides decide whether the vector path,
 * with its own rounding, is taken. CheckPair runs the three calls on one pair of formats, and the
 * parameterised tests feed it pairs, widths and strides. The other tests cover refusals, shared
 * memory and threads.
 */
#include "engine/framebuffer/convert/CUlDefaultChannelConverter.h"
#include "engine/framebuffer/convert/CUlOptimizedFrameBufferConverter.h"
#include "engine/framebuffer/convert/CUlScalarFrameBufferConverter.h"
#include "engine/framebuffer/kernels/ConverterKernels.h"
#include "tests/engine/framebuffer/support/TestFrames.h"
#include "tests/support/EveryBuild.h"

#include <bit>

using namespace Testing;
using enum SamplePrecision;

namespace {

using Model = Codes (*)(const Frame& source, const Frame& destination, Codes codes);

// Predicts CUlDefaultChannelConverter::CanConvert, and CheckPair asserts that both agree, so a
// change to the converter's pairs has to be repeated here.
bool TableAccepts(const Format& from, const Format& to)
{
    // The row is the source's precision and each digit a destination's, both as enum values. No
    // row lists its own number, so equal precisions are not accepted, and the last two rows accept
    // nothing.
    constexpr std::string_view kDestinations[] = {"13456", "03456", "03456", "01456",
                                                  "01356", "",      ""};
    // These sources are accepted in little-endian form only; the others in either byte order.
    const bool littleOnly =
        from.precision == Float16 || (from.precision == Int16 && to.precision == Int8);
    return from.HasColor() && to.HasColor() && !(littleOnly && from.bigEndian) &&
           kDestinations[int(from.precision)].find(char('0' + int(to.precision))) !=
               std::string_view::npos;
}

/// Maps each channel of the destination from the source's channel of the same colour.
Codes MapChannels(const Format& from, const Format& to, Codes codes, auto map)
{
    // Exchanging the first and third code is all that a change of channel order needs; the middle
    // one and alpha stay.
    if (from.HasColor() && from.channelOrder != to.channelOrder)
        std::swap(codes[0], codes[2]);
    // Channels that the destination lacks stay zero.
    Codes result{};
    for (uint32_t c = 0; c < to.GetChannelCount(); ++c)
        result[c] = map(codes[c]);
    return result;
}

Codes ModelByTable(const Format& from, const Format& to, Codes codes)
{
    // The code that stands for 1.0 in each precision; 0x3C00 is the bit pattern of 1.0 in a half.
    constexpr uint32_t kOne[] = {255, 1023, 1023, 65535, 0x3C00, 4294967295};
    // A source without alpha counts as opaque. Two-bit alpha is first widened to ten bits, both
    // middle codes to 512, so that it can share the division by 1023 below: 1 becomes 512 and then
    // 128 in eight bits.
    if (from.type == PixelType::RGB)
        codes[3] = kOne[int(from.precision)];
    else if (from.precision == Int10Plus2)
        codes[3] = Codes{0, 512, 512, 1023}[codes[3]];

    // For Int10Plus2 the destination's type decides, for Int10 the source's.
    const bool oneWord = from.precision == Int10Plus2
                             ? to.type == PixelType::RGB
                             : from.precision == Int10 && from.type == PixelType::RGB;
    const bool truncates = to.precision == Int8 &&
                           (oneWord || (from.precision == Int16 && to.type == PixelType::RGBA));
    return MapChannels(from, to, codes, [&](uint32_t code) -> uint32_t {
        // Dropping the low bits is not rounding: of ten bits, code 3 becomes 0 here, while 3 /
        // 1023 * 255 + 0.5 would give 1.
        if (truncates)
            return code >> (from.GetBitsPerChannel() - 8);
        double x = from.precision == Float16 ? ModelHalfValue(code)
                                             : double(code) / kOne[int(from.precision)];
        // Infinities of either sign and NaN all become one huge positive number, which the clamp
        // below turns into white for integer destinations.
        x = std::isfinite(x) ? x : 1e9;
        if (to.precision == Float32 || to.precision == Float16)
            return to.precision == Float16 ? ModelHalfCode(float(x))
                                           : std::bit_cast<uint32_t>(float(x));
        // Adding 0.5 before the cut rounds ties up. This needs a double: the largest sum,
        // 4294967295.5, still truncates to a valid uint32_t, whereas a float would round it to
        // 2^32.
        return uint32_t(std::clamp(x, 0.0, 1.0) * kOne[int(to.precision)] + 0.5);
    });
}

// Tells whether the rows have room for whole groups of pixels, including a last group that is only
// partly filled. A width of 5 in groups of 4 pixels and 64 bytes needs 128 bytes, though the
// pixels themselves fill only 80.
bool Padded(const Frame& frame, uint32_t groupPixels, uint32_t groupBytes)
{
    return frame.GetLineStride() % 16 == 0 &&
           frame.GetLineStride() >= (frame.GetWidth() + groupPixels - 1) / groupPixels * groupBytes;
}

// Predicts from formats and strides alone whether the vector code converts the pair, since
// ModelOfFallback has a different formula for each answer.
bool TakesVectorPath(const Frame& source, const Frame& destination)
{
    const Format &from = source.GetFormat(), &to = destination.GetFormat();
    const bool alpha = to.type == PixelType::RGBA;
    if (from.type != PixelType::RGBA || from.bigEndian)
        return false;
    // Sixteen pixels at a time: 128 bytes of 16-bit RGBA in, 64 bytes of 8-bit RGBA out.
    if (from.precision == Int16)
        return to.precision == Int8 && alpha && Padded(source, 16, 128) &&
               Padded(destination, 16, 64);
    // A change of channel order asks for a source padded to four pixels even where the three-pixel
    // case below needs less: 128 bytes instead of 96 at width 5.
    if (from.precision != Float32 || to.precision > Int10 ||
        (from.channelOrder != to.channelOrder && !Padded(source, 4, 64)))
        return false;
    // Three pixels of four 10-bit channels take 120 bits, which fit one 16-byte group.
    if (to.precision == Int10 && alpha)
        return Padded(source, 3, 48) && Padded(destination, 3, 16);
    return Padded(source, 4, 64) &&
           Padded(destination, 4, to.precision == Int8 && !alpha ? 12 : 16);
}

// Tries the special routes before the general one. Equal formats come first so that their codes
// return bit for bit, without passing through a floating-point value.
Codes ModelOfFallback(const Frame& source, const Frame& destination, Codes codes)
{
    const Format &from = source.GetFormat(), &to = destination.GetFormat();
    if (from.precision == to.precision && from.type == to.type &&
        (from.channelOrder == to.channelOrder || !from.HasColor()))
        return codes;
    if (TakesVectorPath(source, destination))
        return MapChannels(from, to, codes, [&](uint32_t code) -> uint32_t {
            const float value = std::bit_cast<float>(code);
            if (from.precision == Int16)
                return code >> 8;
            // The comparison is false for NaN, so NaN gives 0 just as negative values do. lrint
            // follows the current rounding mode, by default ties to even, unlike the added 0.5 in
            // ModelByTable.
            return value > 0
                       ? std::lrint(std::min(value, 1.0f) * (to.precision == Int8 ? 255 : 1023))
                       : 0;
        });
    const Rgba rgba = ModelDecode(from, codes);
    // A little-endian float without colour takes the bits of the decoded value as they are and
    // skips ModelEncode.
    if (!to.HasColor() && to.precision == Float32 && !to.bigEndian)
        return {std::bit_cast<uint32_t>(rgba[0])};
    return ModelEncode(to, rgba);
}

// The table's pairs have precedence over the fallback, whose formulas can differ for the same
// pair, so the order of these tests matters.
Codes ModelOfFirstConverter(const Frame& source, const Frame& destination, Codes codes)
{
    const Format &from = source.GetFormat(), &to = destination.GetFormat();
    if (TableAccepts(from, to))
        return ModelByTable(from, to, codes);
    if (!from.HasColor() && from.precision == Int16 && !from.bigEndian && to.precision == Int8)
        return {codes[0] >> 8};
    return ModelOfFallback(source, destination, codes);
}

// Stops at the first pixel that differs. Both sides pass through Comparable for the result's
// format first, and the codes in the message are those after it.
testing::AssertionResult Follows(Model model, const Frame& source, const Frame& result)
{
    const Format& format = result.GetFormat();
    for (uint32_t y = 0; y < source.GetHeight(); ++y)
        for (uint32_t x = 0; x < source.GetWidth(); ++x) {
            const Codes expected = Comparable(format, model(source, result, CodesAt(source, x, y)));
            const Codes actual = Comparable(format, CodesAt(result, x, y));
            if (actual != expected)
                return testing::AssertionFailure()
                       << Describe(source.GetFormat()) << " to " << Describe(format) << " at " << x
                       << ", " << y << ": " << testing::PrintToString(actual) << " for "
                       << testing::PrintToString(expected);
        }
    return testing::AssertionSuccess();
}

// Checks one pair of formats on two rows. `inPlace` is built with the same arguments as `source`,
// so the untouched `source` still serves as its reference once it has been overwritten.
void CheckPair(uint32_t width, const Format& from, const Format& to)
{
    const auto source = NoiseFrame(width, 2, from, width);
    const auto copy = source->ConvertedCopy(to);
    const auto target = NoiseFrame(width, 2, to);
    const auto inPlace = NoiseFrame(width, 2, from, width);
    // A pair converts exactly when both formats have colour or both lack it, whatever the byte
    // order or stride.
    const bool accepted = from.HasColor() == to.HasColor();
    ASSERT_EQ(CUlDefaultChannelConverter().CanConvert(from, to), TableAccepts(from, to));
    ASSERT_EQ(copy != nullptr, accepted);
    ASSERT_EQ(source->ConvertInto(*target), accepted);
    ASSERT_EQ(inPlace->ConvertInPlace(to), accepted);
    if (!accepted)
        return;
    ASSERT_TRUE(Follows(ModelOfFirstConverter, *source, *copy));
    ASSERT_TRUE(Follows(ModelOfFallback, *source, *target));
    ASSERT_TRUE(Follows(ModelOfFirstConverter, *source, *inPlace));
    ASSERT_TRUE(inPlace->GetFormat() == to);
}

using Conversion = EveryBuild;

TEST_P(Conversion, EveryPairOfFormatsFollowsItsFormula)
{
    ExpectBuild(Kestrine::ConverterKernels());
    // The seed depends on the build only, so a failing case comes back in the next run.
    std::minstd_rand random(7 + int(GetParam()));
    for (Format from : AllFormats())
        for (Format to : AllFormats())
            for (bool padded : {false, true}) {
                // Odd widths from 1 to 35 leave pixels over after groups of 4 or 16. At 35 pixels
                // the most that Padded asks for is 576 bytes, so a stride of 640 is enough for
                // each vector case.
                const uint32_t width = 1 + 2 * (random() % 18);
                from.topToBottom = random() % 2;
                to.topToBottom = random() % 2;
                // Equal, roomy strides let every conversion work in place, also a widening one.
                from.lineStride = to.lineStride = padded ? 640 : 0;
                // An ASSERT inside CheckPair only leaves CheckPair; this macro ends the test as
                // well.
                ASSERT_NO_FATAL_FAILURE(CheckPair(width, from, to));
            }
}

TEST_P(Conversion, LongRowsAreWhole)
{
    // 301 leaves one pixel over in groups of 3 or 4, and 13 in groups of 16. The strides of 5120
    // bytes also hold the groups that reach past the row's end, at most 4864 bytes.
    constexpr uint32_t kWidth = 301;
    for (const Format& from : AllFormats())
        for (Format to :
             {Format{PixelType::RGBA, Int10}, {PixelType::RGB, Int8}, {PixelType::RGBA, Int8}}) {
            Format padded = from;
            padded.lineStride = to.lineStride = 320 * 16;
            ASSERT_NO_FATAL_FAILURE(CheckPair(kWidth, padded, to));
        }
}

TEST_P(Conversion, NothingIsWrittenBesideACroppedDestination)
{
    for (Format from : AllFormats())
        for (uint32_t bytesPerPixel : {3, 4}) {
            if (!from.HasColor())
                continue;
            from.AlignLineStride(16);
            const auto surface = NoiseSurface(32, 3, bytesPerPixel, false);
            // Pointer, size and stride are taken before the crop, so they describe the whole
            // surface and not just the five pixels that remain.
            const uint8_t* memory = surface->GetConstData();
            Bytes expected(memory, memory + surface->GetImageSize());
            const size_t stride = surface->GetLineStride();
            surface->Crop({0, 1, 5, 2});

            const auto source = NoiseFrame(5, 1, from);
            ASSERT_TRUE(source->ConvertInto(*surface));
            EXPECT_TRUE(Follows(ModelOfFallback, *source, Frame(*surface)));
            // The converted pixels, checked just above, are copied into the expectation, so a
            // difference can only come from a byte outside them.
            std::copy_n(memory + stride, 5 * bytesPerPixel, &expected[stride]);
            EXPECT_EQ(Bytes(memory, memory + expected.size()), expected) << Describe(from);
        }
}

IN_EVERY_BUILD(Conversion);

TEST(Converters, PackedRowsEndInZeros)
{
    const auto source = Frame::Create(1, 1, {PixelType::RGBA, Int8});
    std::memset(source->GetData(), 255, 4);
    const auto packed = NoiseFrame(1, 1, {PixelType::RGBA, Int10, ChannelOrder::RGB, true});
    ASSERT_TRUE(source->ConvertInto(*packed));
    // Three 10-bit ones fill a 32-bit word from the top and leave two zero bits, 0xFFFFFFFC; alpha
    // starts the next word, 0xFFC00000. The frame began as noise, so the zeros must have been
    // written.
    EXPECT_EQ(Bytes(packed->GetData(), packed->GetData() + 8),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0xC0, 0, 0}));
}

TEST(Converters, InPlaceNeedsRowsOfAboutTheSameSizeAndOrder)
{
    const CUlDefaultChannelConverter converter;
    const Format shorts{PixelType::RGBA, Int16};
    // 100 pixels of four 16-bit channels take 800 bytes in either type, while Float32 needs 1600.
    EXPECT_TRUE(converter.CanConvertInPlace(shorts, {PixelType::RGBA, Float16}, 100));
    EXPECT_FALSE(converter.CanConvertInPlace(shorts, {PixelType::RGBA, Float32}, 100));
    // The sizes agree here, but the rows run in the other direction.
    EXPECT_FALSE(converter.CanConvertInPlace(
        shorts, {PixelType::RGBA, Float16, ChannelOrder::RGB, false, false}, 100));
    // 800 / 1.3 is 615.4.
    EXPECT_TRUE(converter.CanConvertInPlace(
        shorts, {PixelType::RGBA, Int8, ChannelOrder::RGB, false, true, 0, 615}, 100));
    // The limit is cut to 615, as one byte less is refused. It is the stride that counts, not the
    // 400 bytes of pixels.
    EXPECT_FALSE(converter.CanConvertInPlace(
        shorts, {PixelType::RGBA, Int8, ChannelOrder::RGB, false, true, 0, 614}, 100));
}

TEST(Converters, RefuseWhatTheyCannotDoAndWriteNothing)
{
    const auto source = NoiseFrame(4, 4, {PixelType::RGBA, Float32});
    const auto destination = NoiseFrame(4, 4, {PixelType::RGBA, Int16});
    const auto smaller = NoiseFrame(4, 3, {PixelType::RGBA, Int8});
    const Bytes before = PixelBytes(*destination);
    // These three refuse Float32 to Int16, although Frame's own calls convert that pair, as
    // CheckPair expects.
    EXPECT_FALSE(CUlDefaultChannelConverter().Convert(*source, *destination));
    EXPECT_FALSE(CUlScalarFrameBufferConverter().Convert(*source, *destination));
    EXPECT_FALSE(CUlOptimizedFrameBufferConverter().Convert(*source, *destination));
    // The formats would do here; the missing fourth row is the reason to refuse.
    EXPECT_FALSE(CUlOptimizedFrameBufferConverter().Convert(*source, *smaller));
    EXPECT_FALSE(source->ConvertInto(*smaller));
    EXPECT_EQ(source->ConvertedCopy({PixelType::RGBA, SamplePrecision{7}}), nullptr);
    EXPECT_EQ(PixelBytes(*destination), before);
}

TEST(Converters, AFrameConvertsIntoItsOwnMemoryUpsideDown)
{
    const auto surface = NoiseSurface(5, 4, 3, true);
    const Bytes picture = PixelBytes(*surface);
    const Frame wrapper(*surface);
    // The wrapper keeps the orientation from before the flip, so source and destination walk the
    // same rows in opposite directions. A plain loop would write the first of the four rows over
    // the last one before reading it.
    surface->FlipVertical();
    ASSERT_TRUE(wrapper.ConvertInto(*surface));
    EXPECT_EQ(PixelBytes(*surface), picture);
}

TEST(ConversionThreads, CopiesOfOneFrameConvertAndChangeIndependently)
{
    const auto source = NoiseFrame(33, 9, {PixelType::RGBA, Int16});
    const Bytes before = PixelBytes(*source);
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&source] {
            Frame copy(*source);
            EXPECT_TRUE(copy.ConvertInPlace({PixelType::RGBA, Float16}));
            EXPECT_TRUE(Follows(ModelOfFirstConverter, *source, copy));
        });
    // Destroying a jthread joins it, so the source is compared only after the conversions have
    // ended.
    threads.clear();
    EXPECT_EQ(PixelBytes(*source), before);
}

} // namespace
