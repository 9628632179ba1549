// Reads a LUT from the bytes of a file. The format is recognised by content; docs/formats.md
// describes the formats.
#pragma once

#include "engine/look/lut/CUl3DLUT.h"

namespace Kestrine {

/// Replaces all of `lut`; on failure it is left cleared. Bad data never throws.
///
/// With `upsample`, or the setting "ColorTransforms.AlwaysUpsampleToPoT", the 10-bit, commented and
/// mesh formats are resampled to a power of two. `allowTransformation` admits the older curve
/// formats of CUlColorTransformation, as a 1D table. On failure `why`, if given, names the format
/// that was recognised and what is wrong, such as "a .cube LUT, line 3: a value is not finite"; it
/// is empty when no format was recognised.
bool ParseLutFile(CUl3DLUT& lut, const void* data, size_t size, bool upsample = false,
                  ELutKind kind = ELutKind::Any, bool allowTransformation = true,
                  std::string* why = nullptr);

/// Whether ParseLutFile would resample, given the caller's wish.
bool ShouldUpsampleLuts(bool upsample);

bool IsOfKind(const CUl3DLUT& lut, ELutKind kind);

} // namespace Kestrine
