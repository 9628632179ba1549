// Pictures of integer samples, or of YUV floats, as float RGB with nothing lost on the way: a
// sample v of n bits becomes v / (2^n - 1) exactly, in every channel and in alpha, and YUV goes
// through the matrix that its format names. A renderer that grades the floats sees the source's
// own values; a scaler's 16-bit planes between them would not give those.
#pragma once

#include "platform/pixels/FramePacker.h"

namespace Pixwell {

/// Whether ConvertToExactFloats takes pictures of `from` into `to`: `to` is one of the float RGB
/// formats, and `from` any other format that holds pictures.
bool HasExactFloats(PWPixelFormat from, PWPixelFormat to);

/// YUV of video range: Y' = (Y - 16 s) / (219 s) and Cb, Cr = (C - 128 s) / (224 s) for a scale s
/// of 2^(n - 8), then R', G', B' by the matrix of BT.709 or of BT.601. A pair of pixels of 4:2:2
/// takes the chroma of the pair, and a pixel of 4:2:0 that of its two rows (of its field's, when
/// the rows of chroma alternate by field). Pictures of the same size, which must not overlap.
/// False, with rows perhaps written, when memory for a row of scratch cannot be had.
bool ConvertToExactFloats(const Picture& from, const Picture& to);

/// Whether ConvertPlanesToExactFloats takes the decoded frame into `to`: `to` is one of the float
/// RGB formats, and the frame's pixels three planes of YUV, perhaps with a fourth of alpha, of 8 to
/// 16 bits little-endian and of any chroma subsampling.
bool HasExactFloats(const AVFrame& planes, PWPixelFormat to);

/// As ConvertToExactFloats, for a frame that a decoder gave, through `matrix`: video range as
/// above for n bits, full range as Y' = v / (2^n - 1) and Cb, Cr = (v - 2^(n-1)) / (2^n - 1);
/// alpha is v / (2^n - 1); RGB is held within 0 and 1. Subsampled chroma is interpolated to each
/// pixel as the scaler interpolates it into RGB (its bicubic filter, chroma centred on the luma
/// that it covers; each field's rows apart, for an interlaced frame of 4:2:0). A frame of the
/// picture's size. False, with rows perhaps written, when memory for rows of scratch cannot be
/// had.
bool ConvertPlanesToExactFloats(const AVFrame& planes, YuvMatrix matrix, bool fullRange,
                                const Picture& to);

/// The same, of video range and of the matrix of BT.709 or of BT.601, each pixel with the chroma
/// of the samples that cover it, of each row by its place in the frame whether the frame is
/// interlaced or not, and RGB not held. False as above.
bool ConvertPlanesToExactFloats(const AVFrame& planes, bool is709, const Picture& to);

/// Whether ConvertToNearestBytes takes pictures of `from` into `to`: from float RGB into 8-bit RGB.
bool HasNearestBytes(PWPixelFormat from, PWPixelFormat to);

/// Each float becomes the nearest of the 256 steps from 0 to 1, so that a picture of 8-bit samples
/// taken to floats by ConvertToExactFloats comes back as it was; beyond that range, and for a NaN,
/// the nearer end.
void ConvertToNearestBytes(const Picture& from, const Picture& to);

} // namespace Pixwell
