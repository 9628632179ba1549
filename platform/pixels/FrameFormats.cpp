/*
 * Maps a media pixel format to the pixel library's format code, and wraps a frame's memory as a
 * picture with that code, whose row 0 is the top of the image even when the frame is stored
 * bottom-up.
 */
#include "platform/pixels/FrameFormats.h"

namespace QB {

using zelmediatypes::ColorModel;
using zelmediatypes::PixelFormat;
using zelmediatypes::PixelLayout;

PWPixelFormat BEPixelFormatToPWPixelFormat(PixelFormat format)
{
    // Zero for every other colour model, so a YUV format without this flag is converted by the
    // BT.601 matrix.
    const PWPixelFormat matrix = format.GetColorModel() == ColorModel::YUV709 ? kPW709 : 0;
    const bool hasAlpha = format.HasAlpha();
    switch (format.GetLayout()) {
    case PixelLayout::BGRA8:
        return hasAlpha ? kPWFormat_BGRA_8u : kPWFormat_BGRX_8u;
    case PixelLayout::ARGB8:
        return kPWFormat_ARGB_8u;
    case PixelLayout::BGRA32f:
        // The float codes returned below would not tell linear values from the others, so linear
        // ones get no format.
        if (format.GetColorModel() == ColorModel::LinearRGB)
            return kPWFormat_Unknown;
        return hasAlpha ? kPWFormat_BGRA_32f : kPWFormat_BGRX_32f;
    case PixelLayout::RGB10:
        return kPWFormat_RGB_10u;
    case PixelLayout::VUYA8:
        return (hasAlpha ? kPWFormat_VUYA_8u : kPWFormat_VUYX_8u) | matrix;
    case PixelLayout::VUYA32f:
        return kPWFormat_VUYA_32f | matrix;
    case PixelLayout::UYVY8:
        return kPWFormat_UYVY_8u | matrix;
    case PixelLayout::YUYV8:
        return kPWFormat_YUYV_8u | matrix;
    case PixelLayout::V210:
        return kPWFormat_V210_10u | matrix;
    case PixelLayout::Planar420:
        // Picks which chroma row a luma row reads: row 2 takes chroma row 0 by fields, but row 1
        // by frame.
        return matrix | (format.HasInterlacedChroma() ? kPWFormat_YUV420_Fields_8u
                                                      : kPWFormat_YUV420_Frame_8u);
    default:
        return kPWFormat_Unknown;
    }
}

Pixwell::Picture PictureInFrame(uint8_t* pixels, ptrdiff_t rowBytes, PixelFormat format,
                                int32_t width, int32_t height)
{
    Pixwell::Picture picture{pixels, rowBytes, BEPixelFormatToPWPixelFormat(format), width, height};
    if (format.IsBottomUp() && pixels && height > 0) {
        // Taken before the stride is negated, since Row steps by it: 4 rows of 16 bytes start at
        // byte 48 and step by -16, ending at byte 0.
        picture.firstRow = picture.Row(height - 1);
        picture.rowBytes = -rowBytes;
    }
    return picture;
}

} // namespace QB
