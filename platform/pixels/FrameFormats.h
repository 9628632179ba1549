// From the framework's pixel formats and frames to the image-conversion library's.
#pragma once

#include "platform/mediatypes/PixelFormat.h"
#include "platform/pixels/FramePacker.h"

namespace QB {

/// kPWFormat_Unknown for what the library cannot convert, such as compressed frames.
PWPixelFormat BEPixelFormatToPWPixelFormat(zelmediatypes::PixelFormat format);

/// The picture in a frame whose first byte is `pixels`, whichever way up the format is stored.
Pixwell::Picture PictureInFrame(uint8_t* pixels, ptrdiff_t rowBytes,
                                zelmediatypes::PixelFormat format, int32_t width, int32_t height);

} // namespace QB
