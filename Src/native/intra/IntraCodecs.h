// Which tracks of key frames are decoded in process, and how their decoders are set up.
#pragma once

#include "Src/native/intra/DecoderState.h"
#include "platform/container/IQTTrack.h"

#include <optional>

class AvidQTMetaHelper;

bool IsIntraCodecEligible(const QT::IQTTrackRef& track, FourCC codec);

/// The codec type and what else its decoder has to know of the track; nothing when it has none.
std::optional<Varnel::DecoderParameters> ChooseDecoder(const QT::IQTTrackRef& track);

enum class DNxHDAlpha
{
    None,
    Uncompressed,
    Compressed
};

/// The YUV layouts name BT.709, or the matrix that `taggedMatrix` names where a layout names it;
/// pictures of a matrix that no layout names (BT.2020, say), or of full range, are offered as RGB
/// converted by it.
SvPixelFormat ChooseDNxHDFormat(const AvidQTMetaHelper& metadata, DNxHDAlpha alpha,
                                int32_t taggedMatrix, bool isFullRange);
