// Pairs each of our pixel formats with the formats of libav that it is made from without loss.
#pragma once

#include "platform/pixels/FramePacker.h"
#include "platform/pixels/Libav.h"
#include "platform/pixels/RowKernels.h"

namespace Pixwell {

struct Layout
{
    PWPixelFormat format; ///< without kPW709
    AVPixelFormat planes;
    /// Both null for our planar formats, whose planes are copied.
    void (*pack)(PlaneRows planes, uint8_t* row, size_t width) = nullptr;
    void (*unpack)(const uint8_t* row, PlaneRows planes, size_t width) = nullptr;
};

/// The layout that takes `planes` as they are, or else the format's most exact one. Null for an
/// unknown format.
const Layout* FindLayout(PWPixelFormat format, int planes = AV_PIX_FMT_NONE);

/// Whether the format is known and the rows are long enough.
bool IsUsable(const Picture& picture);

/// The frame has the layout's planes and the picture's size.
void WritePicture(const Layout& layout, const AVFrame& frame, const Picture& picture);
/// Some of those rows, of a layout that packs.
void WritePackedRows(const Layout& layout, const AVFrame& frame, const Picture& picture,
                     int firstRow, int rowCount);
void ReadPicture(const Layout& layout, const Picture& picture, const AVFrame& frame);

} // namespace Pixwell
