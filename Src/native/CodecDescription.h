// Names the compressor of a video track for the user.
#pragma once

#include "platform/container/IQTMovie.h"

class AvidQTMetaHelper;

/// The name in the description; for DNxHD its flavour, and whether it has an alpha plane.
std::u16string GetSampleDescriptionCompressor(const QT::IQTTrackRef& track, uint32_t description);

/// The first such name that any video track has; empty when there is none.
std::u16string GetVideoCodecDescription(const QT::IQTMovieRef& movie);

/// Whether the sample's size leaves room for exactly an alpha plane after the DNxHD frame.
bool HasDNxHDExtraPlane(const QT::SampleEntry& sample, const AvidQTMetaHelper& metadata,
                        int32_t width, int32_t height, bool& compressed);
