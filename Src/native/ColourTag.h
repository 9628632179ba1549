// The matrix that a movie names for a track's YUV, in the sample description's 'colr' atoms.
#pragma once

#include "platform/container/IQTTrack.h"

/// The AVColorSpace that the 'colr' atoms ('nclc' or 'nclx') of the track's first description
/// name, numbered as the atoms number it; 2, unspecified, where none does.
int32_t ReadTaggedMatrix(const QT::IQTTrackRef& track);

/// Whether the DNxHD atom 'ACLR' of the track's first description says full range (2; 1 is
/// video range), which the DNxHD stream itself does not say.
bool IsTaggedFullRange(const QT::IQTTrackRef& track);
