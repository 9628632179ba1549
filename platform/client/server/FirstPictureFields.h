// Whether the first picture of an MPEG-2 or MPEG-4 video stream is coded in fields, read from the
// stream's headers as its decoder reads them, so that a movie opens without decoding a picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace LobrinServer {

struct PictureFields
{
    /// As libavcodec flags the decoded picture (interlaced_frame).
    bool interlaced = false;
    /// Which field it shows first (top_field_first); false where the picture is progressive.
    bool topFieldFirst = false;
};

/// The fields of the picture that `sample`, the stream's first, holds: MPEG-2 by its sequence
/// extension and picture coding extension; MPEG-4 video by its video object layer's `interlaced`
/// and the plane's `top_field_first`, the layer taken from `extradata` or else from the sample.
/// Nothing for other codecs, and wherever the headers cannot be read with certainty (another
/// shape than a rectangle, sprites, complexity estimation, a short header, headers cut short):
/// the picture must then be decoded to know.
std::optional<PictureFields> ReadFirstPictureFields(int codecId, std::span<const uint8_t> extradata,
                                                    std::span<const uint8_t> sample);

/// Whether `sample`, the first of an MPEG-2 stream, describes the colour in its sequence display
/// extension: the decoder then takes the sequence's matrix over the container's, even where it is
/// "unspecified" (of pictures that are not `isHighDefinition`:
/// MpegHeaders::NamesMatrixOverContainer).
bool DescribesItsColour(int codecId, std::span<const uint8_t> sample, bool isHighDefinition);

/// An MPEG-1 or MPEG-2 sequence's picture size, as its header packs it, and its chroma_format:
/// 1 for 4:2:0 (also without an extension, as in MPEG-1), 2 for 4:2:2, 3 for 4:4:4.
struct SequenceLayout
{
    uint32_t pictureSize = 0;
    uint32_t chromaFormat = 1;
};

/// Of the sequence that `sample`, a picture of MPEG-1 or MPEG-2 video, opens with its sequence
/// header; nothing of another codec or of a picture that opens none.
std::optional<SequenceLayout> ReadSequenceLayout(int codecId, std::span<const uint8_t> sample);

/// What the video object layer headers in some bytes of MPEG-4 video (a sample description's, a
/// sample's) tell of its fields. Only an interlaced layer codes field motion, which the decoder's
/// frame threads decode otherwise than it does in order.
enum class Mpeg4Layers : uint8_t
{
    None,        ///< no layer header
    Progressive, ///< every one is read and clears `interlaced`
    Unsure,      ///< one sets `interlaced`, or cannot be read so far with certainty
};

Mpeg4Layers ReadMpeg4Layers(std::span<const uint8_t> bytes);

/// What two stretches of a stream tell together: unsure where either is, else progressive where
/// either is.
Mpeg4Layers JoinMpeg4Layers(Mpeg4Layers one, Mpeg4Layers other);

} // namespace LobrinServer
