#include "platform/codec/HeaderInfo.h"

#include "platform/abi/FourCC.h"
#include "platform/container/atoms/ByteReader.h"
#include "platform/pixels/FramePacker.h"

#include <algorithm>
#include <optional>

namespace Varnel {
namespace {

using enum SvPixelFormat;

void Add(std::vector<SvPixelFormat>& formats, std::initializer_list<SvPixelFormat> more)
{
    formats.insert(formats.end(), more);
}

void Add422Formats(bool is709, std::vector<SvPixelFormat>& formats)
{
    if (is709)
        Add(formats, {V210_422_10u_709, UYVY_422_8u_709});
    else
        Add(formats, {V210_422_10u_601, UYVY_422_8u_601});
}

struct ProResHeader
{
    bool is444 = false;
    bool hasAlpha = false;
    Pixwell::YuvMatrix matrix = Pixwell::YuvMatrix::BT709;
};

std::optional<ProResHeader> ReadProResHeader(QT::ByteReader reader, int32_t taggedMatrix)
{
    constexpr int kChroma444 = 3;

    reader.Skip(4); // the frame's size
    const bool isProRes = reader.U32() == MakeFourCC("icpf");
    reader.Skip(10); // the header's size, version, encoder, width
    const int height = reader.U16();
    const bool is444 = reader.U8() >> 6 == kChroma444;
    reader.Skip(3); // aspect and rate, primaries, transfer function
    const uint8_t matrix = reader.U8();
    const bool hasAlpha = (reader.U8() & 0xF) != 0;
    if (!isProRes || !reader.Ok())
        return std::nullopt;

    // The header numbers its matrix as libav does; 0 and 2 name none, and then the movie may.
    const int32_t named = Pixwell::NamedYuvMatrix(matrix) ? matrix : taggedMatrix;
    return ProResHeader{is444, hasAlpha, Pixwell::ChooseYuvMatrix(named, height)};
}

enum class CineFormEncoding : uint16_t
{
    Yuv422 = 1,
    Bayer = 2,
    Rgb = 3,
    Rgba = 4,
};

struct CineFormHeader
{
    CineFormEncoding encoding = CineFormEncoding::Yuv422;
    int height = 0;
    bool isProgressive = false;
};

/// A sample is a run of 16-bit tags and values; a negative tag is an optional one.
std::optional<CineFormHeader> ReadCineFormHeader(QT::ByteReader reader)
{
    constexpr int kSampleType = 1;
    constexpr int kIndexTable = 2;
    constexpr int kFirstBandMarker = 4;
    constexpr int kImageHeight = 21;
    constexpr int kSampleFlags = 68;
    constexpr int kEncodedFormat = 84;
    constexpr int kMetadataChunks = 0x40; ///< the upper byte of their tags

    if (QT::ByteReader(reader).I16() != kSampleType)
        return std::nullopt;
    CineFormHeader header;
    while (reader.Ok()) {
        const int tag = std::abs(reader.I16());
        const uint16_t value = reader.U16();
        if (tag == kFirstBandMarker && header.height > 0)
            return header;
        if (tag == kIndexTable || tag >> 8 == kMetadataChunks)
            reader.Skip(size_t{4} * value);
        else if (tag == kImageHeight)
            header.height = value;
        else if (tag == kSampleFlags)
            header.isProgressive = value & 1;
        else if (tag == kEncodedFormat)
            header.encoding = CineFormEncoding{value};
    }
    return std::nullopt;
}

} // namespace

bool FillProResHeaderInfo(bool depthIs32, const uint8_t* data, size_t size,
                          std::vector<SvPixelFormat>& formats, int32_t taggedMatrix)
{
    const auto read = ReadProResHeader(QT::ByteReader({data, size}), taggedMatrix);
    const ProResHeader header = read.value_or(ProResHeader{.hasAlpha = true});
    const bool showsAlpha = depthIs32 && header.hasAlpha;
    const bool is709 = header.matrix == Pixwell::YuvMatrix::BT709;

    if (!is709 && header.matrix != Pixwell::YuvMatrix::BT601) {
        // No layout of the host's names this matrix (BT.2020, say): the pictures are converted to
        // RGB by it, first of float samples, which lose none of their depth.
        if (showsAlpha)
            Add(formats, {BGRA_4444_32f, BGRA_4444_8u});
        else
            Add(formats, {BGRX_4444_32f, BGRX_4444_8u});
        return read.has_value();
    }
    if (header.is444 || showsAlpha) {
        if (is709)
            Add(formats, {VUYA_4444_32f_709, VUYA_4444_8u_709});
        else
            Add(formats, {VUYA_4444_32f, VUYA_4444_8u});
    }
    if (!showsAlpha)
        Add422Formats(is709, formats);
    formats.push_back(showsAlpha ? BGRA_4444_8u : BGRX_4444_8u);
    return read.has_value();
}

bool FillCineformHeaderInfo(const uint8_t* data, size_t size, std::vector<SvPixelFormat>& formats,
                            uint8_t& fieldOrder, bool& success, int32_t taggedMatrix)
{
    const auto header = ReadCineFormHeader(QT::ByteReader({data, size}));
    success = header.has_value();
    if (!header)
        return false;

    const Pixwell::YuvMatrix matrix = Pixwell::ChooseYuvMatrix(taggedMatrix, header->height);
    const bool isNamedByALayout =
        matrix == Pixwell::YuvMatrix::BT709 || matrix == Pixwell::YuvMatrix::BT601;
    if (header->encoding == CineFormEncoding::Yuv422 && isNamedByALayout)
        Add422Formats(matrix == Pixwell::YuvMatrix::BT709, formats);
    else if (header->encoding == CineFormEncoding::Rgb ||
             header->encoding == CineFormEncoding::Yuv422) // converted by its own matrix
        formats.push_back(BGRX_4444_32f);
    if (header->encoding == CineFormEncoding::Rgba)
        Add(formats, {BGRA_4444_32f, BGRA_4444_8u});
    else
        formats.push_back(BGRX_4444_8u);
    fieldOrder = header->isProgressive ? 0 : 1;
    return true;
}

std::optional<bool> FindPngAlpha(uint64_t size, const PictureBytes& read)
{
    constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr uint8_t kGreyAlpha = 4;
    constexpr uint8_t kColourAlpha = 6;
    constexpr uint8_t kGrey = 0;
    constexpr size_t kBitDepthAt = 8;    // after the width and height
    constexpr size_t kColourTypeAt = 9;  // after the bit depth
    constexpr uint64_t kChunkHead = 8;   // its length and type
    constexpr uint64_t kChunkFrame = 12; // and its check sum
    // Pictures have a handful of chunks before their pixels; one with more tells nothing.
    constexpr int kMostChunks = 64;
    if (size < sizeof(kSignature)) {
        return std::nullopt;
    }
    const std::span<const uint8_t> signature = read(0, sizeof(kSignature));
    if (!std::equal(signature.begin(), signature.end(), std::begin(kSignature),
                    std::end(kSignature))) {
        return false;
    }
    // The header comes first; a transparency chunk, where there is one, before the pixels.
    // libavcodec decodes grey of one bit as black and white, whatever colour is made transparent.
    // Only the chunks' heads and the header's fields are read: the others are stepped over.
    bool isBlackAndWhite = false;
    uint64_t at = sizeof(kSignature);
    for (int chunk = 0; chunk < kMostChunks; ++chunk) {
        if (size - at < kChunkFrame) {
            return std::nullopt;
        }
        QT::ByteReader head(read(at, kChunkHead));
        const uint32_t length = head.U32();
        const uint32_t type = head.U32();
        if (!head.Ok()) {
            return std::nullopt;
        }
        const bool isFirst = chunk == 0;
        if (isFirst && type != MakeFourCC("IHDR")) {
            return false;
        }
        if (type == MakeFourCC("IDAT") || type == MakeFourCC("IEND")) {
            return false;
        }
        if (size - at - kChunkFrame < length) {
            return std::nullopt;
        }
        if (!isFirst) {
            if (type == MakeFourCC("tRNS")) {
                return !isBlackAndWhite;
            }
            at += kChunkFrame + length;
            continue;
        }
        if (length <= kColourTypeAt) {
            return false;
        }
        const std::span<const uint8_t> data = read(at + kChunkHead, kColourTypeAt + 1);
        if (data.size() <= kColourTypeAt) {
            return std::nullopt;
        }
        const uint8_t colourType = data[kColourTypeAt];
        if (colourType == kGreyAlpha || colourType == kColourAlpha) {
            return true;
        }
        isBlackAndWhite = colourType == kGrey && data[kBitDepthAt] == 1;
        at += kChunkFrame + length;
    }
    return false;
}

std::optional<bool> FindPngAlpha(std::span<const uint8_t> picture)
{
    return FindPngAlpha(picture.size(), [&](uint64_t at, size_t bytes) {
        return at < picture.size()
                   ? picture.subspan(size_t(at))
                         .first(std::min<size_t>(bytes, picture.size() - size_t(at)))
                   : std::span<const uint8_t>();
    });
}

bool PngCarriesAlpha(std::span<const uint8_t> picture)
{
    return FindPngAlpha(picture).value_or(false);
}

bool SgiCarriesAlpha(std::span<const uint8_t> picture)
{
    constexpr uint16_t kMagic = 474;
    constexpr size_t kChannelsAt = 10; // after the magic, storage, bytes a sample, dimension, size
    constexpr uint16_t kWithAlpha = 4;
    QT::ByteReader reader(picture);
    const uint16_t magic = reader.U16();
    reader.Skip(kChannelsAt - 2);
    const uint16_t channels = reader.U16();
    return reader.Ok() && magic == kMagic && channels == kWithAlpha;
}

bool TargaCarriesAlpha(std::span<const uint8_t> picture)
{
    constexpr size_t kImageTypeAt = 2;
    constexpr size_t kBitsAt = 16;
    constexpr size_t kHeaderSize = 18;
    constexpr uint8_t kTrueColour = 2;
    constexpr uint8_t kRunLengthTrueColour = 10;
    constexpr uint8_t kWithAlpha = 32;
    if (picture.size() < kHeaderSize) {
        return false;
    }
    const uint8_t type = picture[kImageTypeAt];
    return (type == kTrueColour || type == kRunLengthTrueColour) && picture[kBitsAt] == kWithAlpha;
}

namespace {

/// Calls `visit(tag, type, count, valueAt, read)` for each entry of a TIFF picture's first
/// directory, where `read(at, bytes)` reads a number in the picture's byte order, until `visit`
/// gives true; false for bytes that are no TIFF.
template <class Visit>
bool VisitTiffEntries(std::span<const uint8_t> picture, Visit visit)
{
    constexpr size_t kEntrySize = 12;
    if (picture.size() < 8 || picture[0] != picture[1] ||
        (picture[0] != 'I' && picture[0] != 'M')) {
        return false;
    }
    const bool isLittle = picture[0] == 'I';
    const auto read = [&](size_t at, size_t count) -> uint64_t {
        uint64_t value = 0;
        for (size_t byte = 0; byte < count; ++byte) {
            const uint64_t next = picture[at + (isLittle ? count - 1 - byte : byte)];
            value = value << 8 | next;
        }
        return value;
    };
    const uint64_t directory = read(4, 4);
    if (read(2, 2) != 42 || directory > picture.size() - 2) {
        return false;
    }
    const uint64_t entries = read(size_t(directory), 2);
    const uint64_t first = directory + 2;
    if (entries > (picture.size() - first) / kEntrySize) {
        return false;
    }
    for (uint64_t entry = 0; entry < entries; ++entry) {
        const size_t at = size_t(first + entry * kEntrySize);
        if (visit(read(at, 2), read(at + 2, 2), read(at + 4, 4), at + 8, read)) {
            break;
        }
    }
    return true;
}

} // namespace

bool TiffAlphaIsPremultiplied(std::span<const uint8_t> picture)
{
    constexpr uint16_t kExtraSamples = 338;
    constexpr uint16_t kShort = 3;
    constexpr uint16_t kAssociatedAlpha = 1;
    bool isPremultiplied = false;
    VisitTiffEntries(picture, [&](uint64_t tag, uint64_t type, uint64_t count, size_t valueAt,
                                  const auto& read) {
        if (tag != kExtraSamples || type != kShort || count == 0) {
            return false;
        }
        // One short or two lie in the entry itself; more, where its offset says.
        const uint64_t values = count <= 2 ? valueAt : read(valueAt, 4);
        isPremultiplied =
            values <= picture.size() - 2 && read(size_t(values), 2) == kAssociatedAlpha;
        return true;
    });
    return isPremultiplied;
}

bool TiffCarriesAlpha(std::span<const uint8_t> picture)
{
    constexpr uint16_t kPhotometric = 262;
    constexpr uint16_t kSamplesPerPixel = 277;
    constexpr uint16_t kShort = 3;
    constexpr uint64_t kSeparated = 5; // CMYK, whose fourth sample is black
    constexpr uint64_t kGreyWithAlpha = 2;
    constexpr uint64_t kColourWithAlpha = 4;
    uint64_t samples = 1;
    uint64_t photometric = 0;
    const bool isTiff = VisitTiffEntries(picture, [&](uint64_t tag, uint64_t type, uint64_t count,
                                                      size_t valueAt, const auto& read) {
        if ((tag == kPhotometric || tag == kSamplesPerPixel) && type == kShort && count == 1) {
            (tag == kPhotometric ? photometric : samples) = read(valueAt, 2);
        }
        return false;
    });
    return isTiff && (samples == kGreyWithAlpha ||
                      (samples == kColourWithAlpha && photometric != kSeparated));
}

} // namespace Varnel
