// The one rule that says when reduced sizes are offered for fast playback.
#pragma once

#include "platform/mediatypes/PixelFormat.h"

/// Size index 0 is the full size, and each further one is smaller.
bool CodecCanDoDraftSize(FourCC codec, zelmediatypes::PixelFormat format, int32_t width,
                         int32_t height, int32_t sizeIndex);
