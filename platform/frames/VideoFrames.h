// Frames in host memory, and the SvPix handles by which the host and the importer pass them around.
// Every frame made here offers TV::IPixelData and TV::IPixelLayout. Its content starts undefined.
#pragma once

#include "platform/foundation/Status.h"
#include "platform/framework/IVideoFrame.h"

#include <span>

namespace QB {

/// Where a frame's first byte lies: `offset` bytes after a multiple of `alignment`. Its memory runs
/// on to the end of the sector that holds its last byte.
struct Placement
{
    size_t alignment = 1;
    size_t offset = 0;
    size_t sectorSize = 1;
};

/// A frame laid out as zelmediatypes::GetFrameLayout says. At least 64 spare bytes follow it, for
/// vector code that finishes its last block.
KVL::Status CreateVideoFrame(zelmediatypes::PixelFormat format, int32_t width, int32_t height,
                             zelmediatypes::PixelAspectRatio aspect, TV::VideoFrameRef& frame,
                             const Placement& placement = {});

/// A frame of `size` bytes that are not rows of pixels.
KVL::Status CreateDataFrame(zelmediatypes::PixelFormat format, int32_t width, int32_t height,
                            zelmediatypes::PixelAspectRatio aspect, size_t size,
                            TV::VideoFrameRef& frame, const Placement& placement = {});

/// A frame of the format and size given that holds no pixels at all, already marked as failed: it
/// stands in the host's cache for a picture that was asked for and could not be made, such as one
/// whose memory cannot be had. Its bytes are none, its row bytes 0; nobody reads a failed frame.
KVL::Status CreateFailedFrame(zelmediatypes::PixelFormat format, int32_t width, int32_t height,
                              zelmediatypes::PixelAspectRatio aspect, TV::VideoFrameRef& frame);

/// The first rows of `parent`, sharing its memory; `rect` must start at 0, 0 and span the width.
/// The planes of a planar sub-frame lie where GetFrameLayout puts them for the sub-frame's own
/// size.
KVL::Status CreateVideoSubFrame(const TV::VideoFrameRef& parent, const SvRect& rect,
                                TV::VideoFrameRef& frame);

std::span<uint8_t> GetFrameBytes(const TV::VideoFrameRef& frame);

/// The frame's memory no longer counts for the tally that it was made for (see RecycledMemory.h):
/// it has gone where its maker does not answer for it. Nothing for a null frame.
void LeaveTally(const TV::VideoFrameRef& frame);

/// Null for an empty frame.
SvPix NewSvPixFromVideoFrame(const TV::VideoFrameRef& frame);
void DisposeSvPixFromVideoFrame(SvPix pix);
/// Empty for a null handle.
TV::VideoFrameRef GetVideoFrameFromSvPix(SvPix pix);

/// How many handles have not been disposed of.
size_t CountLiveSvPix();

/// Says that the frame holds no picture of the movie, because decoding into it failed. The mark
/// stays with the frame, through the host's cache too.
void MarkFrameFailed(SvPix pix);
bool IsFrameFailed(const TV::VideoFrameRef& frame);

} // namespace QB
