// What a host needs to show or save the frames that it receives.
#pragma once

#include "platform/foundation/Status.h"
#include "platform/framework/IVideoFrame.h"

#include <vector>

namespace QB {

/// The same picture in another pixel format; DV frames are decoded. Empty for a frame that holds no
/// picture, or a DV frame that does not decode.
TV::VideoFrameRef ConvertVideoFrame(const TV::VideoFrameRef& source,
                                    zelmediatypes::PixelFormat format);

/// The same picture as a 32-bit float BGRA frame whose pixels hold red, green, blue and alpha in
/// that order, for a renderer that works red first. Empty as for ConvertVideoFrame. The rows
/// convert in bands on several threads, so that one frame's conversion is not bound to one core.
/// `why`, when given, is set to kOutOfMemory where memory for the frame or its conversion could
/// not be had.
TV::VideoFrameRef ConvertToRedFirstFloat(const TV::VideoFrameRef& source,
                                         KVL::Status* why = nullptr);

/// The picture as an 8-bit RGB or RGBA PNG file; empty when it cannot be converted. `why`, when
/// given, is set to kOutOfMemory where memory for the conversion or the encoding could not be had.
std::vector<uint8_t> EncodePng(const TV::VideoFrameRef& source, bool withAlpha,
                               KVL::Status* why = nullptr);

} // namespace QB
