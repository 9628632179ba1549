// Chooses the pixel formats to offer for a track from the header of its first frame. The format
// that loses nothing comes first.
#pragma once

#include "platform/abi/PixelFormats.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace Varnel {

/// Adds to `formats`. False when the header cannot be read; the usual formats are then added all
/// the same, so that a damaged first frame fails alone. The YUV layouts name the matrix of the
/// header, or where it names none `taggedMatrix` (an AVColorSpace, which the movie's 'colr' atom
/// names), else that of the picture's height.
bool FillProResHeaderInfo(bool depthIs32, const uint8_t* data, size_t size,
                          std::vector<SvPixelFormat>& formats, int32_t taggedMatrix = 2);

/// Adds to `formats`; `fieldOrder` becomes 0 (progressive) or 1 (upper field first). When the
/// header cannot be read `success` is cleared and nothing else changes. Gives `success` back. YUV
/// is offered in the layouts of the matrix that `taggedMatrix` names, as for ProRes, else of the
/// picture's height.
bool FillCineformHeaderInfo(const uint8_t* data, size_t size, std::vector<SvPixelFormat>& formats,
                            uint8_t& fieldOrder, bool& success, int32_t taggedMatrix = 2);

/// Whether a PNG picture carries alpha, as libavcodec decodes it: grey or colour with alpha, or any
/// with a transparency chunk before its pixels (a palette's, or one colour's of grey or RGB, but
/// for grey of one bit, decoded as black and white). False for bytes that are no PNG.
bool PngCarriesAlpha(std::span<const uint8_t> picture);

/// The same of the first bytes of a PNG picture: nothing where they end before they tell, so that
/// a caller may read a little of each picture first and the rest only where it is needed.
std::optional<bool> FindPngAlpha(std::span<const uint8_t> picture);

/// Up to `bytes` of a picture's bytes from `at`: fewer where it ends, or none where they cannot
/// be read.
using PictureBytes = std::function<std::span<const uint8_t>(uint64_t at, size_t bytes)>;

/// The same of a PNG picture of `size` bytes that `read` gives piece by piece: only the chunks'
/// heads and the header's fields are read, the chunks between stepped over, so that a picture's
/// large text or profile costs nothing. Nothing where the picture ends or cannot be read before
/// it tells; false for one of more than 64 chunks before its pixels.
std::optional<bool> FindPngAlpha(uint64_t size, const PictureBytes& read);

/// Whether an SGI picture carries alpha, as libavcodec decodes it: one of four channels. False for
/// bytes that are no SGI picture.
bool SgiCarriesAlpha(std::span<const uint8_t> picture);

/// Whether a Targa picture carries alpha, as libavcodec decodes it: true colour of 32 bits, plain
/// or run-length coded; its palettes are taken as opaque, as QuickTime's. False for bytes too
/// short for the header.
bool TargaCarriesAlpha(std::span<const uint8_t> picture);

/// Whether a TIFF picture carries alpha, as libavcodec decodes it: grey of two samples, or four
/// samples that are not CMYK. False for bytes that are no TIFF.
bool TiffCarriesAlpha(std::span<const uint8_t> picture);

/// Whether a TIFF picture's first extra sample is alpha associated with its colour, which is
/// premultiplied by it; libavcodec decodes it as it is stored. False for unassociated alpha, for
/// none, and for bytes that are no TIFF.
bool TiffAlphaIsPremultiplied(std::span<const uint8_t> picture);

} // namespace Varnel
