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

/// Whether MPEG-4 video decoded with `extradata` and beginning with `sample` is interlaced: true
/// where any video object layer header in either sets `interlaced`, false where every one is
/// read and clears it; nothing where there is none or one cannot be read with certainty. Layers
/// later in the stream are not seen.
std::optional<bool> ReadMpeg4Interlaced(std::span<const uint8_t> extradata,
                                        std::span<const uint8_t> sample);

} // namespace LobrinServer
