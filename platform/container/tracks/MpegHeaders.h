// The headers at the start of a frame of MPEG-2 video.
#pragma once

#include "platform/container/atoms/MediaFile.h"

#include <optional>

namespace QT {

enum class PictureType
{
    I = 1,
    P = 2,
    B = 3,
};

struct MpegHeaders
{
    bool hasSequenceHeader = false;
    uint32_t pictureSize = 0; ///< width and height as the sequence header packs them
    bool isClosedGop = false;
    bool hasBrokenLink = false;
    PictureType type = PictureType::I;
    uint32_t temporalPosition = 0; ///< the place in display order within the GOP
};

/// Nothing when the sample does not begin with a start code that leads to a picture header.
std::optional<MpegHeaders> ReadMpegHeaders(const MediaFile& file, uint64_t offset, uint32_t size);

} // namespace QT
