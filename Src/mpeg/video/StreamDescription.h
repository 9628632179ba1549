// The '@MIX' frame. It holds no picture but tells a consumer of compressed frames how they are
// stored: a 64-bit length in bytes, and then that much JSON in UTF-16.
#pragma once

#include "Src/mpeg/video/DecoderState.h"
#include "Src/native/HostFrame.h"

/// `compressedFormat` is the reader's '@M40' or '@M42'. Empty when the host refuses the frame.
HostFrame BuildStreamDescriptionFrame(const DecoderState& state, SvPixelFormat compressedFormat);

/// '@M40' or '@M42', by the chroma of the pictures' format.
SvPixelFormat GetCompressedFormat(SvPixelFormat pictureFormat);
