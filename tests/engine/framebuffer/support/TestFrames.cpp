/*
 * Produces reproducible noise frames and models pixel formats one sample at a time, so that engine
 * conversions have something independent to be compared with. Reading goes from bytes to codes
 * through CodesAt and from codes to RGBA floats through ModelDecode; ModelEncode leads back from
 * floats to codes. The codes are plain integers in memory order, and channel order is applied just
 * in the two Model functions that handle whole pixels. NoPixelMemory changes shared allocation
 * hooks instead, to make allocations fail.
 */
#include "tests/engine/framebuffer/support/TestFrames.h"

#include "engine/foundation/memory/AlignedMalloc.h"
#include "engine/framebuffer/pipeline/CUlFrameBufferFormatStep.h"

#include <bit>
#include <cmath>
#include <random>

namespace Testing {
namespace {

using enum SamplePrecision;

// Bytes are joined from the most significant down, whatever the host's byte order. The
// little-endian bytes 34 12 give 0x1234. At most 4 bytes fit the result.
uint32_t NumberAt(const uint8_t* row, size_t index, size_t size, bool bigEndian)
{
    uint32_t number = 0;
    for (size_t i = 0; i < size; ++i)
        number = number << 8 | row[index * size + (bigEndian ? i : size - 1 - i)];
    return number;
}

uint32_t CodeAt(const Format& format, const uint8_t* row, size_t x, size_t channel)
{
    const size_t sample = x * format.GetChannelCount() + channel;
    // Three 10-bit fields sit at bits 22, 12 and 2, counted from the top of the word, and field 3
    // is the lowest two bits.
    const auto field = [](uint32_t word, size_t n) {
        return n == 3 ? word % 4 : (word >> (22 - 10 * n)) % 1024;
    };
    if (format.precision == Int10Plus2)
        return field(NumberAt(row, x, 4, format.bigEndian), channel);
    // Samples run on across pixel borders, three to a word, with the lowest two bits unread. In an
    // RGBA row, channel 0 of pixel 1 is sample 4, which is field 1 of word 1.
    if (format.precision == Int10)
        return field(NumberAt(row, sample / 3, 4, format.bigEndian), sample % 3);
    return NumberAt(row, sample, format.GetBitsPerChannel() / 8, format.bigEndian);
}

// The alpha flag matters for Int10Plus2 alone, where alpha has 2 bits and a full scale of 3
// instead of 1023.
float Decode(SamplePrecision precision, uint32_t code, bool alpha)
{
    switch (precision) {
    case Int8:
        return code / 255.0f;
    case Int10:
        return code / 1023.0f;
    case Int10Plus2:
        return code / (alpha ? 3.0f : 1023.0f);
    case Int16:
        return code / 65535.0f;
    case Float16:
        return static_cast<float>(ModelHalfValue(code));
    case Int32:
        return static_cast<float>(code / 4294967296.0);
    default:
        return std::bit_cast<float>(code);
    }
}

// Integer precisions need a value within 0 to 1, since converting a float outside the target's
// range is undefined; ModelEncode clamps beforehand. Int8 and the 2-bit alpha truncate while the
// others round: 0.5 becomes 127 in Int8, but 512 in Int10.
uint32_t Encode(SamplePrecision precision, float v, bool alpha)
{
    switch (precision) {
    case Int8:
        return static_cast<uint32_t>(v * 255);
    case Int10:
        return static_cast<uint32_t>(v * 1023 + 0.5f);
    case Int10Plus2:
        return static_cast<uint32_t>(alpha ? v * 3 : v * 1023 + 0.5f);
    case Int16:
        return static_cast<uint32_t>(v * 65535 + 0.5f);
    case Float16:
        return ModelHalfCode(v);
    case Int32:
        // At 1 the product is 4294967296, one more than 32 bits can hold, hence the limit.
        return static_cast<uint32_t>(std::min<double>(v * 4294967296.0f + 0.5f, 4294967295.0));
    default:
        return std::bit_cast<uint32_t>(v);
    }
}

} // namespace

// Gives 3 * 7 * 2 * 2 = 84 formats. Intensity appears with both channel orders too, although the
// model treats them alike.
std::vector<Format> AllFormats()
{
    std::vector<Format> formats;
    for (PixelType type : {PixelType::Intensity, PixelType::RGB, PixelType::RGBA})
        for (SamplePrecision precision : {Int8, Int10, Int10Plus2, Int16, Float16, Int32, Float32})
            for (ChannelOrder order : {ChannelOrder::RGB, ChannelOrder::BGR})
                for (bool bigEndian : {false, true})
                    formats.emplace_back(type, precision, order, bigEndian, true);
    return formats;
}

std::string Describe(const Format& format)
{
    CUlString text;
    Kestrine::CUlFrameBufferFormatStep(format).AppendText(text);
    return text.GetText();
}

Bytes NoiseBytes(size_t count, uint32_t seed)
{
    std::minstd_rand random(seed);
    Bytes bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random() >> 8);
    return bytes;
}

std::vector<float> NoiseFloats(size_t count, uint32_t seed)
{
    // 65520 is the smallest size that ModelHalfCode turns into infinity. 3e-8 is just over half
    // the smallest half-float step, so it rounds up to code 1, and -2e-5 lies in the subnormal
    // range.
    constexpr float kOddOnes[] = {0,     -0.0f, 1,      0.5f,     0.999f,    3e-8f, -2e-5f,
                                  65520, 1e20f, -1e20f, INFINITY, -INFINITY, NAN};
    std::minstd_rand random(seed);
    std::vector<float> floats(count);
    // About one value in eight comes from the table; the rest are steps of 0.00001 from -0.25 up
    // to 1.25.
    for (float& value : floats)
        value = random() % 8 == 0 ? kOddOnes[random() % std::size(kOddOnes)]
                                  : random() % 150001 / 1e5f - 0.25f;
    return floats;
}

std::unique_ptr<Frame> NoiseFrame(uint32_t width, uint32_t height, const Format& format,
                                  uint32_t seed)
{
    auto frame = Frame::Create(width, height, format);
    Bytes bytes = NoiseBytes(frame->GetImageSize(), seed);
    // Random bytes would rarely form floats of ordinary size, so Float32 frames take NoiseFloats,
    // written out in the format's byte order. Big-endian puts the top byte first, with a shift of
    // 24 for i = 0.
    if (format.precision == Float32) {
        const std::vector<float> floats = NoiseFloats(bytes.size() / 4, seed);
        for (size_t i = 0; i < floats.size() * 4; ++i)
            bytes[i] = static_cast<uint8_t>(std::bit_cast<uint32_t>(floats[i / 4]) >>
                                            8 * (format.bigEndian ? 3 - i % 4 : i % 4));
    }
    std::copy(bytes.begin(), bytes.end(), frame->GetData());
    return frame;
}

std::unique_ptr<CUlSimpleFrameBuffer> NoiseSurface(uint32_t width, uint32_t height,
                                                   uint32_t bytesPerPixel, bool topToBottom,
                                                   uint32_t seed)
{
    auto frame = std::make_unique<CUlSimpleFrameBuffer>();
    frame->Allocate(width, height, bytesPerPixel, topToBottom);
    Bytes bytes = NoiseBytes(frame->GetImageSize(), seed);
    // i | 3 is the index of the pixel's alpha byte, so bytes 4 to 6 are limited by byte 7. A
    // colour of 200 under an alpha of 90 becomes 90, and alpha is compared with itself and stays.
    for (size_t i = 0; i < bytes.size() && bytesPerPixel == 4; ++i)
        bytes[i] = std::min(bytes[i], bytes[i | 3]);
    std::copy(bytes.begin(), bytes.end(), frame->GetData());
    return frame;
}

Bytes PixelBytes(const CUlFrameBuffer& frame)
{
    Bytes bytes;
    for (uint32_t y = 0; y < frame.GetHeight(); ++y) {
        const uint8_t* row = frame.GetConstRows()[y];
        bytes.insert(bytes.end(), row, row + frame.GetWidth() * frame.GetBytesPerPixel());
    }
    return bytes;
}

std::string LogOf(const CUlFrameBuffer& frame)
{
    CUlString text;
    frame.GetPipeline().ToString(text);
    return text.GetText();
}

Codes CodesAt(const Frame& frame, uint32_t x, uint32_t y)
{
    Codes codes{};
    for (uint32_t c = 0; c < frame.GetFormat().GetChannelCount(); ++c)
        codes[c] = CodeAt(frame.GetFormat(), frame.GetConstRows()[y], x, c);
    return codes;
}

std::vector<Codes> AllCodes(const Frame& frame)
{
    std::vector<Codes> codes;
    for (uint32_t y = 0; y < frame.GetHeight(); ++y)
        for (uint32_t x = 0; x < frame.GetWidth(); ++x)
            codes.push_back(CodesAt(frame, x, y));
    return codes;
}

// Decoding yields NaN for the two float precisions alone, so integer codes pass unchanged. The
// marker is itself a NaN in Float32 and lies beyond the 16 bits of Float16, so it cannot be taken
// for a number.
Codes Comparable(const Format& format, Codes codes)
{
    for (uint32_t& code : codes)
        if (std::isnan(Decode(format.precision, code, false)))
            code = UINT32_MAX;
    return codes;
}

double ModelHalfValue(uint32_t half)
{
    // 0x3C00 has exponent 15 and fraction 0, which gives 1024 * 2^-10 = 1. Exponent 0 has no
    // implied 1024, so code 1 is 2^-24.
    const int exponent = half >> 10 & 31, fraction = half & 1023;
    double size =
        exponent == 0 ? std::ldexp(fraction, -24) : std::ldexp(1024 + fraction, exponent - 25);
    if (exponent == 31)
        size = fraction != 0 ? NAN : INFINITY;
    return half & 0x8000 ? -size : size;
}

uint32_t ModelHalfCode(float value)
{
    const double size = std::abs(value);
    const uint32_t sign = std::signbit(value) ? 0x8000 : 0;
    // Written as a negation so that NaN, which fails every comparison, is caught here along with
    // the large values.
    if (!(size < 65520))
        return sign | (std::isnan(value) ? 0x7E00 : 0x7C00);
    const int exponent = size < 0x1p-14 ? -14 : std::ilogb(size);
    // The leading 1024 of the rounded significand adds one to the exponent field, hence 14 and not
    // 15: for 1 the sum is 14 * 1024 + 1024 = 0x3C00. A significand rounded up to 2048 carries
    // into the next exponent the same way.
    const auto code =
        static_cast<uint32_t>((exponent + 14) * 1024 + std::round(std::ldexp(size, 10 - exponent)));
    // A result of zero loses its sign, so -0.0 and negative values too small for a half both give
    // 0.
    return code != 0 ? sign | code : 0;
}

Rgba ModelDecode(const Format& format, const Codes& codes)
{
    const auto value = [&](int c) { return Decode(format.precision, codes[c], c == 3); };
    if (format.type == PixelType::Intensity)
        return {value(0), value(0), value(0), 1};
    Rgba rgba{value(0), value(1), value(2), format.type == PixelType::RGBA ? value(3) : 1};
    if (format.channelOrder == ChannelOrder::BGR)
        std::swap(rgba[0], rgba[2]);
    return rgba;
}

Codes ModelEncode(const Format& format, Rgba rgba)
{
    // Float formats keep values outside 0 to 1 as well as NaN. NaN is tested before the clamp,
    // which would let it through.
    if (format.precision != Float16 && format.precision != Float32)
        for (float& value : rgba)
            value = std::isnan(value) ? 0 : std::clamp(value, 0.0f, 1.0f);

    const float r = rgba[0] * 0.2989f, g = rgba[1] * 0.5866f, b = rgba[2] * 0.1144f;
    // This case rounds, unlike Encode for Int8. The weights add up to 0.9999, so white gives
    // 254.97 and would be cut to 254 without the added half.
    if (format.type == PixelType::Intensity && format.precision == Int8)
        return {static_cast<uint32_t>(r * 255 + g * 255 + b * 255 + 0.5f)};
    if (format.type == PixelType::Intensity)
        return {Encode(format.precision, r + g + b, false)};

    if (format.channelOrder == ChannelOrder::BGR)
        std::swap(rgba[0], rgba[2]);
    Codes codes{};
    for (uint32_t c = 0; c < format.GetChannelCount(); ++c)
        codes[c] = Encode(format.precision, rgba[c], c == 3);
    return codes;
}

// Only allocation is made to fail; releasing still goes to std::free. The hooks are shared, so the
// first of two overlapping objects to be destroyed ends the effect of both.
NoPixelMemory::NoPixelMemory()
{
    SetAllocationHooks([](size_t) -> void* { return nullptr; }, std::free);
}

NoPixelMemory::~NoPixelMemory()
{
    SetAllocationHooks(nullptr, nullptr);
}

} // namespace Testing
