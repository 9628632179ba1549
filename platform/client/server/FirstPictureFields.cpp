#include "platform/client/server/FirstPictureFields.h"

#include "platform/client/server/StreamBits.h"
#include "platform/container/tracks/MpegHeaders.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <algorithm>

namespace LobrinServer {
namespace {

/// Past the end the reader gives zeros, which end modulo_time_base: a header cut short is spent
/// rather than read on for ever.
class Bits : public StreamBits
{
public:
    explicit Bits(std::span<const uint8_t> bytes) : StreamBits(bytes, 0) {}
};

/// The bytes after the first (or the last) start code 00 00 01 xx whose xx `wanted` takes, up to
/// the next start code; empty where there is none.
template <class Wanted>
std::span<const uint8_t> FindUnit(std::span<const uint8_t> bytes, Wanted wanted, bool last)
{
    std::span<const uint8_t> found;
    for (QT::Bytes rest = QT::FindStartCode(bytes); rest.size() >= QT::kStartCodeSize;) {
        const uint8_t code = rest[QT::kStartCodeSize - 1];
        const QT::Bytes body = rest.subspan(QT::kStartCodeSize);
        const QT::Bytes next = QT::FindStartCode(body);
        if (wanted(code)) {
            found = body.first(body.size() - next.size());
            if (!last)
                break;
        }
        rest = next;
    }
    return found;
}

constexpr uint8_t kFirstLayerCode = 0x20;
constexpr uint8_t kLastLayerCode = 0x2F;
constexpr uint8_t kPlaneCode = 0xB6;

enum class Shape : uint32_t
{
    Rectangular = 0,
    Binary = 1,
    BinaryOnly = 2,
    Grayscale = 3,
};

enum class PlaneType : uint32_t
{
    I = 0,
    P = 1,
    B = 2,
    S = 3,
};

constexpr uint32_t kExtendedAspect = 0xF;
constexpr uint32_t kSimpleStudio = 14;
constexpr uint32_t kCoreStudio = 15;

/// What the plane's header needs of its layer's.
struct Layer
{
    bool interlaced = false;
    int timeIncrementBits = 1;
};

/// Skips a quantiser matrix that the layer loads: up to 64 bytes, ended early by a zero.
void SkipMatrix(Bits& bits)
{
    for (int at = 0; at < 64 && bits.Read(8) != 0 && !bits.IsSpent(); ++at) {}
}

/// The video object layer's header up to its `interlaced` bit, and the layer's version; nothing
/// where it takes a form whose planes are not read here.
std::optional<Layer> ReadLayerHead(Bits& bits, uint32_t& version)
{
    bits.Read(1);
    const uint32_t objectType = bits.Read(8);
    if (objectType == kSimpleStudio || objectType == kCoreStudio)
        return std::nullopt;
    version = 1;
    if (bits.Flag()) {
        version = bits.Read(4);
        bits.Read(3);
    }
    if (bits.Read(4) == kExtendedAspect)
        bits.Read(16);
    if (bits.Flag()) {
        bits.Read(3);
        if (bits.Flag())
            bits.Read(79);
    }
    const auto shape = Shape{bits.Read(2)};
    if (shape != Shape::Rectangular)
        return std::nullopt;
    bits.Read(1);
    const uint32_t resolution = bits.Read(16);
    if (resolution == 0)
        return std::nullopt;
    Layer layer;
    layer.timeIncrementBits = 32 - __builtin_clz((resolution - 1) | 1);
    bits.Read(1);
    if (bits.Flag())
        bits.Read(layer.timeIncrementBits);
    bits.Read(1 + 13 + 1 + 13 + 1);
    layer.interlaced = bits.Flag();
    if (bits.IsSpent())
        return std::nullopt;
    return layer;
}

/// The video object layer's header as far as its planes' headers depend on it; nothing where it
/// takes a form whose planes are not read here.
std::optional<Layer> ReadLayer(std::span<const uint8_t> body)
{
    Bits bits(body);
    uint32_t version = 1;
    const std::optional<Layer> layer = ReadLayerHead(bits, version);
    if (!layer)
        return std::nullopt;
    // A progressive layer has progressive planes only; the rest matters only to the order of
    // an interlaced one's fields.
    if (!layer->interlaced)
        return layer;
    bits.Read(1);
    if (bits.Read(version == 1 ? 1 : 2) != 0)
        return std::nullopt;
    if (bits.Flag())
        bits.Read(8);
    if (bits.Flag()) {
        if (bits.Flag())
            SkipMatrix(bits);
        if (bits.Flag())
            SkipMatrix(bits);
    }
    if (version != 1)
        bits.Read(1);
    // Complexity estimation puts fields of its own before the planes' field order.
    if (!bits.Flag())
        return std::nullopt;
    bits.Read(1);
    if (bits.Flag())
        bits.Read(1);
    // New prediction adds fields before them too.
    if (version != 1 && bits.Flag())
        return std::nullopt;
    if (bits.IsSpent())
        return std::nullopt;
    return layer;
}

/// The plane's top_field_first; nothing where the plane is not coded or its header is cut short.
std::optional<bool> ReadPlaneTopFieldFirst(std::span<const uint8_t> body, const Layer& layer)
{
    Bits bits(body);
    const auto type = PlaneType{bits.Read(2)};
    // modulo_time_base: ones ended by a zero (past the end the reader gives zeros).
    while (bits.Flag()) {}
    // Markers out of place mean that the layer's count of time bits is not the stream's: the
    // decoder then guesses another.
    if (!bits.Flag())
        return std::nullopt;
    bits.Read(layer.timeIncrementBits);
    if (!bits.Flag() || !bits.Flag())
        return std::nullopt;
    if (type == PlaneType::P)
        bits.Read(1);
    // Sprites were refused with the layer, so an S plane is no different here.
    bits.Read(3);
    const bool topFieldFirst = bits.Flag();
    if (bits.IsSpent())
        return std::nullopt;
    return topFieldFirst;
}

bool IsLayerCode(uint8_t code)
{
    return code >= kFirstLayerCode && code <= kLastLayerCode;
}

std::optional<PictureFields> ReadMpeg4Fields(std::span<const uint8_t> extradata,
                                             std::span<const uint8_t> sample)
{
    const auto isLayer = IsLayerCode;
    const auto isPlane = [](uint8_t code) { return code == kPlaneCode; };
    const std::span<const uint8_t> plane = FindUnit(sample, isPlane, false);
    if (plane.empty())
        return std::nullopt;
    // A layer in the sample before its plane is read after the description's, and replaces it.
    const auto beforePlane = sample.first(size_t(plane.data() - sample.data()));
    std::span<const uint8_t> layerBody = FindUnit(beforePlane, isLayer, true);
    if (layerBody.empty())
        layerBody = FindUnit(extradata, isLayer, true);
    if (layerBody.empty())
        return std::nullopt;
    const std::optional<Layer> layer = ReadLayer(layerBody);
    if (!layer)
        return std::nullopt;
    if (!layer->interlaced)
        return PictureFields{};
    const std::optional<bool> topFieldFirst = ReadPlaneTopFieldFirst(plane, *layer);
    if (!topFieldFirst)
        return std::nullopt;
    return PictureFields{.interlaced = true, .topFieldFirst = *topFieldFirst};
}

std::optional<PictureFields> ReadMpeg2Fields(std::span<const uint8_t> sample)
{
    // The first stored picture leads its GOP with the sequence header and its extension.
    const std::optional<QT::MpegHeaders> headers = QT::ParseMpegHeaders(sample);
    if (!headers || !headers->hasSequenceHeader)
        return std::nullopt;
    // As the decoder flags a picture: interlaced unless its sequence or the frame is progressive.
    // Of a sequence that is not progressive only the picture coding extension tells: a sample
    // cut short before its progressive_frame tells nothing.
    if (headers->isProgressiveSequence)
        return PictureFields{};
    if (!headers->hasPictureCodingExtension)
        return std::nullopt;
    if (headers->isProgressiveFrame)
        return PictureFields{};
    return PictureFields{.interlaced = true, .topFieldFirst = headers->isTopFieldFirst};
}

} // namespace

std::optional<SequenceLayout> ReadSequenceLayout(int codecId, std::span<const uint8_t> sample)
{
    if (codecId != AV_CODEC_ID_MPEG2VIDEO && codecId != AV_CODEC_ID_MPEG1VIDEO)
        return std::nullopt;
    const std::optional<QT::MpegHeaders> headers = QT::ParseMpegHeaders(sample);
    if (!headers || !headers->hasSequenceHeader)
        return std::nullopt;
    return SequenceLayout{headers->pictureSize, headers->chromaFormat};
}

Mpeg4Layers ReadMpeg4Layers(std::span<const uint8_t> bytes)
{
    Mpeg4Layers found = Mpeg4Layers::None;
    for (QT::Bytes rest = QT::FindStartCode(bytes); rest.size() >= QT::kStartCodeSize;) {
        const uint8_t code = rest[QT::kStartCodeSize - 1];
        const QT::Bytes body = rest.subspan(QT::kStartCodeSize);
        const QT::Bytes next = QT::FindStartCode(body);
        if (IsLayerCode(code)) {
            Bits bits(body.first(body.size() - next.size()));
            uint32_t version = 1;
            const std::optional<Layer> layer = ReadLayerHead(bits, version);
            if (!layer || layer->interlaced)
                return Mpeg4Layers::Unsure;
            found = Mpeg4Layers::Progressive;
        }
        rest = next;
    }
    return found;
}

bool DescribesItsColour(int codecId, std::span<const uint8_t> sample, bool isHighDefinition)
{
    if (codecId != AV_CODEC_ID_MPEG2VIDEO)
        return false;
    const std::optional<QT::MpegHeaders> headers = QT::ParseMpegHeaders(sample);
    return headers && headers->NamesMatrixOverContainer(isHighDefinition);
}

Mpeg4Layers JoinMpeg4Layers(Mpeg4Layers one, Mpeg4Layers other)
{
    return std::max(one, other);
}

std::optional<PictureFields> ReadFirstPictureFields(int codecId, std::span<const uint8_t> extradata,
                                                    std::span<const uint8_t> sample)
{
    switch (codecId) {
    case AV_CODEC_ID_MPEG4:
        return ReadMpeg4Fields(extradata, sample);
    case AV_CODEC_ID_MPEG2VIDEO:
        return ReadMpeg2Fields(sample);
    default:
        return std::nullopt;
    }
}

} // namespace LobrinServer
