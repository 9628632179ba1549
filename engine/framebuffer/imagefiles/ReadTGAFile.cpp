/*
 * Loads a TGA file in one pass: the header is read and checked, the file's length is compared with
 * what the header promises, and only then is the frame allocated and filled row by row. SeekPixels
 * leaves the stream at the first pixel, where the row loop goes on reading.
 */
#include "engine/framebuffer/imagefiles/ReadTGAFile.h"

#include "engine/foundation/files/CUlPosixFile.h"
#include "engine/framebuffer/CUlFrameBuffer.h"

namespace {

constexpr uint8_t kTrueColor = 2;
constexpr uint8_t kHasColorMap = 1;
constexpr uint8_t kRightToLeft = 1 << 4;
constexpr uint8_t kTopToBottom = 1 << 5;
/// Rows stored in two or four interleaved passes. Read in sequence, they would be out of order.
constexpr uint8_t kInterleaved = 3 << 6;

// Read straight from the file's bytes, so it must be packed: with normal alignment firstMapEntry
// would move from offset 3 to 4. The 16-bit fields are used unswapped, which suits a little-endian
// machine.
struct [[gnu::packed]] STargaHeader
{
    uint8_t idLength;
    uint8_t colorMapType;
    uint8_t imageType;
    uint16_t firstMapEntry;
    uint16_t mapLength;
    uint8_t mapEntryBits;
    uint16_t origin[2];
    uint16_t width;
    uint16_t height;
    uint8_t bitsPerPixel;
    uint8_t descriptor;
};

static_assert(sizeof(STargaHeader) == 18);

/// Goes to the pixels, if the file holds them all.
bool SeekPixels(FILE* stream, const STargaHeader& header, int64_t bytes)
{
    // A true-colour file may still carry a colour map, which has to be skipped. Entry sizes round
    // up to whole bytes, so 15 bits take 2.
    const int64_t mapBytes = header.colorMapType == kHasColorMap
                                 ? header.mapLength * ((header.mapEntryBits + 7) / 8)
                                 : 0;
    const int64_t start = int64_t{sizeof header} + header.idLength + mapBytes;
    // The position at the end is the file's length; an ftell failure gives -1 and is refused too.
    // A 2 by 2 image of 24 bits without ID or map needs 18 + 12 = 30 bytes.
    return std::fseek(stream, 0, SEEK_END) == 0 && std::ftell(stream) >= start + bytes &&
           std::fseek(stream, start, SEEK_SET) == 0;
}

} // namespace

bool ReadTGAFile(CUlFrameBuffer& frame, const CUlString& path)
{
    CUlPosixFile file;
    STargaHeader header;
    if (!file.Open(path, "rb") || std::fread(&header, sizeof header, 1, file.GetStream()) != 1 ||
        header.imageType != kTrueColor ||
        (header.bitsPerPixel != 24 && header.bitsPerPixel != 32) ||
        (header.descriptor & (kRightToLeft | kInterleaved)) || header.width == 0 ||
        header.height == 0)
        return false;

    // A row is at most 65535 * 4 bytes and fits 32 bits, but the whole image may not, hence the
    // 64-bit product below.
    const uint32_t bytesPerPixel = header.bitsPerPixel / 8, rowBytes = bytesPerPixel * header.width;
    if (!SeekPixels(file.GetStream(), header, int64_t{rowBytes} * header.height) ||
        !frame.Allocate(header.width, header.height, bytesPerPixel, false, 0))
        return false;
    uint8_t* const* rows = frame.GetRows();
    for (uint32_t i = 0; rows && i < header.height; ++i) {
        // Without the flag the file starts with the bottom row: at a height of 3, its first row
        // goes to y = 2.
        const uint32_t y = header.descriptor & kTopToBottom ? i : header.height - 1 - i;
        if (std::fread(rows[y], rowBytes, 1, file.GetStream()) != 1)
            return false;
    }
    frame.SetChannelOrder(ChannelOrder::BGR);
    return rows != nullptr;
}
