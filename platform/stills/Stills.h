// What a host needs to show or save the frames that it receives.
#pragma once

#include "platform/framework/IVideoFrame.h"

#include <vector>

namespace QB {

/// The same picture in another pixel format; DV frames are decoded. Empty for a frame that holds no
/// picture, or a DV frame that does not decode.
TV::VideoFrameRef ConvertVideoFrame(const TV::VideoFrameRef& source,
                                    zelmediatypes::PixelFormat format);

/// The picture as an 8-bit RGB or RGBA PNG file; empty when it cannot be converted.
std::vector<uint8_t> EncodePng(const TV::VideoFrameRef& source, bool withAlpha);

} // namespace QB
