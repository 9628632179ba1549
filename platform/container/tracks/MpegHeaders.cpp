#include "platform/container/tracks/MpegHeaders.h"

#include <cstring>

namespace QT {
namespace {

constexpr uint32_t kClosedGopBit = 0x40;
constexpr uint32_t kBrokenLinkBit = 0x20;
constexpr uint32_t kProgressiveSequenceBit = 0x00080000;
/// Of the sequence extension's first 32 bits, after its identifier, profile and level and
/// progressive_sequence.
constexpr uint32_t kChromaFormatShift = 17;
constexpr uint32_t kChromaFormatMask = 3;
constexpr uint32_t kTopFieldPicture = 1;
constexpr uint32_t kFramePicture = 3;
/// Of the picture coding extension's first 32 bits, after its structure and precision.
constexpr uint32_t kTopFieldFirstBit = 0x80;
/// Of the picture coding extension's fifth byte, after 32 bits of codes and flags.
constexpr uint8_t kProgressiveFrameBit = 0x80;
constexpr size_t kProgressiveFrameByte = 4;

constexpr uint32_t kSequenceExtension = 1;
constexpr uint32_t kSequenceDisplayExtension = 2;
/// Of the sequence display extension's first byte, after its identifier and video_format.
constexpr uint8_t kColourDescriptionBit = 0x01;
constexpr size_t kMatrixCoefficientsByte = 3;
constexpr uint32_t kMatrixExtension = 3;
constexpr uint32_t kPictureCodingExtension = 8;

constexpr MatrixSet kAllMatrices = 0b1111;

/// Room for a sequence header with both its matrices, its extensions and a camera's user data.
constexpr uint32_t kBytesSearched = 4096;

MatrixSet ReadLoadedMatrices(Bytes extension)
{
    // In the order of their flags. A matrix for luma replaces the one for chroma too.
    constexpr MatrixSet kLoaded[] = {0b0101, 0b1010, 0b0100, 0b1000};
    constexpr size_t kIdentifierBits = 4;
    constexpr size_t kMatrixBits = 64 * 8;

    MatrixSet loaded = 0;
    size_t bit = kIdentifierBits;
    for (const MatrixSet matrices : kLoaded) {
        if (bit / 8 < extension.size() && (extension[bit / 8] << bit % 8 & 0x80)) {
            loaded |= matrices;
            bit += kMatrixBits;
        }
        ++bit;
    }
    return loaded;
}

void ReadExtension(Bytes body, MpegHeaders& headers)
{
    const uint32_t fields = ByteReader(body).U32();
    const uint32_t identifier = fields >> 28;
    if (identifier == kSequenceExtension) {
        headers.isProgressiveSequence = fields & kProgressiveSequenceBit;
        headers.chromaFormat = fields >> kChromaFormatShift & kChromaFormatMask;
    } else if (identifier == kPictureCodingExtension) {
        const uint32_t structure = fields >> 8 & 3;
        headers.isFieldPicture = structure != kFramePicture;
        // A field picture's flag is always clear: the field coded first is the one shown first.
        headers.isTopFieldFirst = headers.isFieldPicture ? structure == kTopFieldPicture
                                                         : (fields & kTopFieldFirstBit) != 0;
        headers.hasPictureCodingExtension = body.size() > kProgressiveFrameByte;
        if (headers.hasPictureCodingExtension)
            headers.isProgressiveFrame = body[kProgressiveFrameByte] & kProgressiveFrameBit;
    } else if (identifier == kMatrixExtension)
        headers.loadedMatrices |= ReadLoadedMatrices(body);
    else if (identifier == kSequenceDisplayExtension && body.size() > kMatrixCoefficientsByte &&
             (body[0] & kColourDescriptionBit)) {
        headers.colourMatrix = body[kMatrixCoefficientsByte];
        headers.describesColour = true;
    }
}

} // namespace

void MatricesOfBFrames::Follow(const MpegHeaders& frame)
{
    if (frame.type == PictureType::B)
        mMatrices |= frame.loadedMatrices;
    else
        mMatrices &= ~frame.loadedMatrices;
}

Bytes FindStartCode(Bytes bytes)
{
    // The 01 is looked for first: coded pictures hold few of them, but stuffing is all zeros.
    for (size_t from = 2; from + 1 < bytes.size();) {
        const auto* one =
            static_cast<const uint8_t*>(std::memchr(&bytes[from], 1, bytes.size() - from - 1));
        if (!one)
            break;
        from = static_cast<size_t>(one - bytes.data()) + 1;
        if (one[-1] == 0 && one[-2] == 0)
            return bytes.subspan(from - 3);
    }
    return {};
}

std::optional<MpegHeaders> ParseMpegHeaders(Bytes frame)
{
    MpegHeaders headers;
    bool hasPicture = false;
    for (Bytes rest = FindStartCode(frame); !rest.empty(); rest = FindStartCode(rest)) {
        const StartCode code = StartCodeAt(rest);
        rest = rest.subspan(kStartCodeSize);
        if (code == StartCode::Extension) {
            ReadExtension(rest, headers);
        } else if (code <= StartCode::LastSlice && (hasPicture || code >= StartCode::FirstSlice)) {
            break;
        } else if (code == StartCode::SequenceHeader) {
            headers.hasSequenceHeader = true;
            headers.pictureSize = static_cast<uint32_t>(ByteReader(rest).Unsigned(3));
            headers.loadedMatrices = kAllMatrices;
        } else if (code == StartCode::Gop) {
            const uint32_t timeAndFlags = ByteReader(rest).U32();
            headers.isClosedGop = timeAndFlags & kClosedGopBit;
            headers.hasBrokenLink = timeAndFlags & kBrokenLinkBit;
        } else if (code == StartCode::Picture) {
            const uint32_t fields = ByteReader(rest).U16();
            headers.temporalPosition = fields >> 6;
            headers.type = static_cast<PictureType>(fields >> 3 & 7);
            hasPicture = true;
        }
    }
    if (!hasPicture || headers.type < PictureType::I || headers.type > PictureType::B)
        return std::nullopt;
    return headers;
}

std::optional<MpegHeaders> ReadMpegHeaders(const MediaFile& file, uint64_t offset, uint32_t size)
{
    const ByteBlock bytes = file.Read(offset, std::min(size, kBytesSearched));
    return ByteReader(bytes).U16() == 0 ? ParseMpegHeaders(bytes) : std::nullopt;
}

} // namespace QT
