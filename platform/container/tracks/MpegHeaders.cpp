#include "platform/container/tracks/MpegHeaders.h"

namespace QT {
namespace {

constexpr uint32_t kPictureStartCode = 0x100;
constexpr uint32_t kSequenceHeaderCode = 0x1B3;
constexpr uint32_t kGopStartCode = 0x1B8;
constexpr uint32_t kClosedGopBit = 0x40;
constexpr uint32_t kBrokenLinkBit = 0x20;

/// Room for a sequence header with both its matrices, its extensions and a camera's user data.
constexpr uint32_t kBytesSearched = 4096;

} // namespace

std::optional<MpegHeaders> ReadMpegHeaders(const MediaFile& file, uint64_t offset, uint32_t size)
{
    const ByteBlock bytes = file.Read(offset, std::min(size, kBytesSearched));
    ByteReader reader(bytes);
    if (ByteReader(reader).U16() != 0)
        return std::nullopt;

    MpegHeaders headers;
    for (uint32_t code = UINT32_MAX; reader.Left() > 2;) {
        code = code << 8 | reader.U8();
        if (code == kSequenceHeaderCode) {
            headers.hasSequenceHeader = true;
            headers.pictureSize = static_cast<uint32_t>(ByteReader(reader).Unsigned(3));
        } else if (code == kGopStartCode) {
            const uint32_t timeAndFlags = ByteReader(reader).U32();
            headers.isClosedGop = timeAndFlags & kClosedGopBit;
            headers.hasBrokenLink = timeAndFlags & kBrokenLinkBit;
        } else if (code == kPictureStartCode) {
            const uint32_t fields = reader.U16();
            headers.temporalPosition = fields >> 6;
            headers.type = static_cast<PictureType>(fields >> 3 & 7);
            if (headers.type < PictureType::I || headers.type > PictureType::B)
                break;
            return headers;
        }
    }
    return std::nullopt;
}

} // namespace QT
