// The matrix that a movie names for a track's YUV, in the sample description's 'colr' atom.
#pragma once

#include "platform/container/IQTTrack.h"

/// The AVColorSpace that the 'colr' atom ('nclc' or 'nclx') of the track's first description
/// names, numbered as the atom numbers it; 2, unspecified, where there is none.
int32_t ReadTaggedMatrix(const QT::IQTTrackRef& track);
