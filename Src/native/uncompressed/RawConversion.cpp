/*
 * Chooses from codec and depth how a sample becomes a host frame, and carries that choice out row
 * by row. ConvertRawFrame describes the frame as a picture, shares the sample's bytes equally
 * among its rows and passes both to the routine for the conversion. The routines written here
 * check that a source row is long enough before they read any pixel.
 */
#include "Src/native/uncompressed/RawConversion.h"

#include "Src/native/CodecFamilies.h"
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/FrameFormats.h"
#include "platform/pixels/RowKernels.h"

namespace {

using Pixwell::kTenBits;
using Pixwell::Picture;

// Stretches the video range to the full one, clamping what lies outside: 64 gives 0, 502 gives 438
// * 1024 / 876 = 512, and 940 gives 1024, which is cut to kTenBits.
constexpr auto kFullRange = [] {
    constexpr int kBlack = 64;
    constexpr int kWhite = 940;
    std::array<uint16_t, kTenBits + 1> table{};
    for (int value = 0; value < std::ssize(table); ++value) {
        table[size_t(value)] =
            uint16_t(std::clamp<int>((value - kBlack) * 1024 / (kWhite - kBlack), 0, kTenBits));
    }
    return table;
}();

uint32_t ExpandVideoRange(uint32_t word)
{
    const auto component = [&](int shift) {
        return uint32_t{kFullRange[word >> shift & kTenBits]};
    };
    // The components move up by two bits, as the frame's format leaves the lowest two unused.
    // Three components of 502, the word 0x1F67D9F6, become three of 512, 0x80200800.
    return component(20) << 22 | component(10) << 12 | component(0) << 2;
}

template <class Function>
bool ConvertBigEndianWords(const uint8_t* source, ptrdiff_t rowBytes, const Picture& to,
                           Function convert)
{
    const auto width = size_t(to.width);
    // The words are stored in this one layout, so a frame of another format is refused, as are
    // rows shorter than four bytes a pixel.
    if (to.format != kPWFormat_RGB_10u || size_t(rowBytes) < width * sizeof(uint32_t)) {
        return false;
    }
    for (int32_t y = 0; y < to.height; ++y, source += rowBytes) {
        uint8_t* row = to.Row(y);
        for (size_t x = 0; x < width; ++x) {
            Pixwell::Store(row, x, convert(__builtin_bswap32(Pixwell::Load<uint32_t>(source, x))));
        }
    }
    return true;
}

/// Whatever padding the sample has is kept, as when it is read in place, and the rest is cleared.
bool CopyRows(const uint8_t* source, ptrdiff_t rowBytes, const Picture& to)
{
    if (size_t(rowBytes) < PW_GetUsedRowBytes(to.format, to.width)) {
        return false;
    }
    // The row bytes are negative in a picture stored bottom up, and only their size counts here. A
    // sample row of 5760 bytes in a frame row of 5888 is copied whole and 128 bytes are cleared; a
    // longer sample row is cut to the frame's.
    const ptrdiff_t frameRowBytes = std::abs(to.rowBytes);
    const ptrdiff_t copied = std::min(rowBytes, frameRowBytes);
    for (int32_t y = 0; y < to.height; ++y, source += rowBytes) {
        PW_CopyMemory(to.Row(y), source, size_t(copied));
        std::fill(to.Row(y) + copied, to.Row(y) + frameRowBytes, 0);
    }
    return true;
}

} // namespace

RawConversion ChooseConversion(FourCC codec, int16_t depth)
{
    using enum RawConversion;
    // The depth matters for this codec alone, and only 24 and 32 bits can be converted.
    if (codec == kCodecRawRGB) {
        return depth == 32 ? ARGB : depth == 24 ? RGB : Impossible;
    }
    if (IsTenBitRGBCodec(codec)) {
        return IsOneOf(codec, "r210") ? VideoRangeRGB10 : BigEndianRGB10;
    }
    return None;
}

bool ConvertRawFrame(RawConversion conversion, std::span<const uint8_t> sample,
                     const HostFrame& frame)
{
    const FrameFormat shape = frame.GetFormat();
    const auto format = TV::SDKToBEPixelFormat(shape.pixelFormat);
    // The height is also the divisor below, so it must be positive.
    if (!format.IsPacked() || shape.height <= 0) {
        return false;
    }
    const Picture to = QB::PictureInFrame(frame.GetBytes().data(), frame.GetRowBytes(), format,
                                          shape.width, shape.height);
    const uint8_t* source = sample.data();
    // A sample of 8294400 bytes with 1080 rows has 7680 bytes in each. A remainder of the division
    // is left unread at the end.
    const ptrdiff_t rowBytes = std::ssize(sample) / shape.height;

    switch (conversion) {
    case RawConversion::None:
        return CopyRows(source, rowBytes, to);
    case RawConversion::ARGB:
        return PW_Convert(source, rowBytes, kPWFormat_ARGB_8u, to.firstRow, to.rowBytes, to.format,
                          to.width, to.height, kPWHighQuality);
    case RawConversion::RGB:
        return PW_ConvertRGB_444_8uToBGRA_4444_8u(source, rowBytes, to.firstRow, to.rowBytes,
                                                  to.width, to.height);
    case RawConversion::VideoRangeRGB10:
        return ConvertBigEndianWords(source, rowBytes, to,
                                     [](uint32_t word) { return ExpandVideoRange(word); });
    case RawConversion::BigEndianRGB10:
        // These words need only their bytes swapped, as their components already sit where the
        // frame wants them.
        return ConvertBigEndianWords(source, rowBytes, to, std::identity());
    case RawConversion::Impossible:
        break;
    }
    return false;
}
