// How bitmaps are recognised and decoded.
#include "engine/framebuffer/fast/CUlFastFrameBuffer.h"
#include "engine/framebuffer/imagefiles/BitmapHeader.h"
#include "engine/framebuffer/imagefiles/CUlBMPFileIO.h"

#include <algorithm>
#include <cstring>

using Bytes = std::span<const uint8_t>;
using Pixel = std::array<uint8_t, 4>; // B, G, R, A
using Palette = std::array<Pixel, 256>;
using enum SBitmapHeader::Compression;

namespace {

constexpr uint8_t kOpaque = 255;
/// Of the file's four bytes, as of the frame's channels.
constexpr uint32_t kAlpha = 3;

/// The three masks that follow the header of a file with bit fields.
using Masks = std::array<uint32_t, 3>;
constexpr Masks kMasks555 = {0x7C00, 0x03E0, 0x001F};
constexpr Masks kMasks565 = {0xF800, 0x07E0, 0x001F};

template <class T>
std::optional<T> ReadAt(Bytes file, size_t offset)
{
    if (file.size() < offset + sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, file.data() + offset, sizeof value);
    return value;
}

/// Index i of a row of 1, 4 or 8 bits each; the first lies in the top bits.
uint8_t IndexAt(const uint8_t* row, size_t i, uint32_t bits)
{
    return row[i * bits / 8] >> (8 - bits - i * bits % 8) & ((1 << bits) - 1);
}

/// Whether the pixel data can hold a picture of that height, before any memory is taken for it.
bool IsPlausible(const SBitmapHeader& header, uint32_t height, size_t dataSize)
{
    if (header.compression == kNone)
        return header.GetRowSize() <= dataSize / height;
    if (header.bitsPerPixel == 16)
        return header.compression == kBitFields && header.GetRowSize() <= dataSize / height;

    // Two bytes give at most 255 pixels. Rows, and bitmaps, that end early may stand for a moderate
    // number more.
    constexpr uint64_t kPixelsInByte = 128, kUnstoredPixels = 1 << 24;
    return (header.bitsPerPixel == 4 || header.bitsPerPixel == 8) &&
           uint64_t{height} * uint32_t(header.width) <= dataSize * kPixelsInByte + kUnstoredPixels;
}

/// The entries that the file lacks are black.
std::optional<Palette> ReadPalette(Bytes file, const SBitmapHeader& header)
{
    const uint32_t most = 1 << header.bitsPerPixel;
    const uint32_t count =
        header.colorsUsed == 0 || header.colorsUsed > most ? most : header.colorsUsed;
    if (sizeof header + count * sizeof(Pixel) > header.dataOffset)
        return std::nullopt;
    Palette palette{};
    std::memcpy(palette.data(), file.data() + sizeof header, count * sizeof(Pixel));
    for (Pixel& entry : palette)
        entry[3] = kOpaque;
    return palette;
}

enum class RowEnd
{
    Line,
    Bitmap, ///< The rows that follow have no runs.
    Damaged,
};

/// Consumes one row. Pixels beyond its width are dropped, and those it lacks are entry 0.
RowEnd DecodeRuns(Bytes& data, uint32_t bits, const Palette& palette, std::span<Pixel> row)
{
    constexpr uint8_t kEndOfBitmap = 1, kDelta = 2;
    auto next = row.begin();
    while (data.size() >= 2) {
        const uint8_t count = data[0], value = data[1];
        data = data.subspan(2);
        if (count != 0) {
            for (size_t i = 0; i < count && next != row.end(); ++i)
                *next++ = palette[IndexAt(&value, i % (8 / bits), bits)];
        } else if (value <= kEndOfBitmap) {
            std::fill(next, row.end(), palette[0]);
            return value == kEndOfBitmap ? RowEnd::Bitmap : RowEnd::Line;
        } else {
            const size_t paddedBytes = (value * bits + 15) / 16 * 2;
            if (value == kDelta || data.size() < paddedBytes)
                return RowEnd::Damaged;
            for (size_t i = 0; i < value && next != row.end(); ++i)
                *next++ = palette[IndexAt(data.data(), i, bits)];
            data = data.subspan(paddedBytes);
        }
    }
    return RowEnd::Damaged;
}

std::span<Pixel> RowOf(const CUlFastFrameBuffer& frame, uint32_t y)
{
    return {reinterpret_cast<Pixel*>(frame.GetRow(0, y)), frame.GetWidth()};
}

bool DecodeIndexed(Bytes file, const SBitmapHeader& header, CUlFastFrameBuffer& frame)
{
    const auto palette = ReadPalette(file, header);
    if (!palette)
        return false;
    Bytes data = file.subspan(header.dataOffset);
    bool ended = false;
    for (uint32_t y = 0; y < frame.GetHeight(); ++y) {
        const std::span<Pixel> row = RowOf(frame, y);
        if (header.compression == kNone) {
            for (size_t x = 0; x < row.size(); ++x)
                row[x] =
                    (*palette)[IndexAt(&data[y * header.GetRowSize()], x, header.bitsPerPixel)];
        } else if (ended) {
            std::ranges::fill(row, (*palette)[0]);
        } else {
            const RowEnd end = DecodeRuns(data, header.bitsPerPixel, *palette, row);
            if (end == RowEnd::Damaged)
                return false;
            ended = end == RowEnd::Bitmap;
        }
    }
    return true;
}

/// Every channel keeps its top five bits and gets no others. White stays 248, for the sake of
/// whatever has been graded from such pictures.
bool DecodeFiveBits(Bytes file, const SBitmapHeader& header, CUlFastFrameBuffer& frame)
{
    const auto masks = header.compression == kNone ? kMasks555 : ReadAt<Masks>(file, sizeof header);
    if (masks != kMasks555 && masks != kMasks565)
        return false;
    const int skipped = masks == kMasks565;
    for (uint32_t y = 0; y < frame.GetHeight(); ++y) {
        const uint8_t* from = &file[header.dataOffset + y * header.GetRowSize()];
        for (Pixel& pixel : RowOf(frame, y)) {
            const int word = from[0] | from[1] << 8;
            const auto field = [=](int shift) { return static_cast<uint8_t>(word >> shift << 3); };
            pixel = {field(0), field(5 + skipped), field(10 + skipped), kOpaque};
            from += 2;
        }
    }
    return true;
}

/// The fourth byte of a 32-bit pixel is reserved, and the writers that do not use it leave it 0.
/// Read as alpha, such a picture would vanish, so it is opaque instead.
bool IsOpaque(Bytes file, const SBitmapHeader& header, const CUlFastFrameBuffer& frame)
{
    if (header.bitsPerPixel != 32)
        return false;
    for (uint32_t y = 0; y < frame.GetHeight(); ++y) {
        const uint8_t* const row = &file[header.dataOffset + y * header.GetRowSize()];
        for (size_t x = 0; x < frame.GetWidth(); ++x) {
            if (row[sizeof(Pixel) * x + kAlpha] != 0)
                return false;
        }
    }
    return true;
}

bool Decode(Bytes file, const SBitmapHeader& header, CUlFastFrameBuffer& frame)
{
    switch (header.bitsPerPixel) {
    case 1:
    case 4:
    case 8:
        return frame.AllocateBuffers() && DecodeIndexed(file, header, frame);
    case 16:
        return frame.AllocateBuffers() && DecodeFiveBits(file, header, frame);
    case 24:
    case 32:
        return frame.AllocateBuffers() &&
               frame.ImportPixels({.sourceCode = header.bitsPerPixel == 24
                                                     ? FastImportCode::ThreeSamples
                                                     : FastImportCode::FourSamples,
                                   .sourceType = CUlFastDataType::UInt8,
                                   .sourceOrder = CUlFastPixelFormat::BGRA,
                                   .sourceData = &file[header.dataOffset],
                                   .sourceStride = static_cast<uint32_t>(header.GetRowSize())}) &&
               (!IsOpaque(file, header, frame) || frame.Fill(1 << kAlpha, {0, 0, 0, 1}));
    default:
        return false;
    }
}

} // namespace

bool CUlBMPFileIO::CanRead(const Kestrine::CUlHeapBuffer& source) const
{
    const auto header = ReadAt<SBitmapHeader>({source.GetData(), source.GetSize()}, 0);
    return header && header->signature == SBitmapHeader::kSignature &&
           header->infoSize == SBitmapHeader::kInfoSize && header->compression <= kBitFields &&
           header->planes == 1;
}

std::unique_ptr<CUlImageFileIO::Frame> CUlBMPFileIO::Read(const Kestrine::CUlHeapBuffer& source,
                                                          const CUlStorage*,
                                                          const FrameBufferRenderKey& key,
                                                          bool keepChannelOrder) const
{
    if (!CanRead(source))
        return nullptr;
    const Bytes file(source.GetData(), source.GetSize());
    const SBitmapHeader header = *ReadAt<SBitmapHeader>(file, 0);
    const CUlFastDataType type = key.GetFastDataType(CUlFastDataType::UInt8);
    const auto order = keepChannelOrder ? CUlFastPixelFormat::BGRA : CUlFastPixelFormat::RGBA;

    // The import gives the wanted format at once; our own decoders write bytes, blue first.
    const bool imported = header.bitsPerPixel > 16;
    CUlFastFrameBuffer frame(header.width, static_cast<uint32_t>(std::abs(int64_t{header.height})),
                             false, imported ? type : CUlFastDataType::UInt8,
                             CUlFastChannelLayout::RGBA,
                             imported ? order : CUlFastPixelFormat::BGRA, header.height > 0);
    if (frame.GetState() == CUlFastFrameBuffer::State::Empty || header.dataOffset < sizeof header ||
        header.dataOffset > file.size() ||
        !IsPlausible(header, frame.GetHeight(), file.size() - header.dataOffset) ||
        !Decode(file, header, frame) ||
        !frame.ConvertFormat(type, CUlFastChannelLayout::RGBA, order, false))
        return nullptr;
    return frame.ToComplexFrameBuffer(true);
}
