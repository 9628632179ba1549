// The row operations of the two-frame operators, over RGBA float pixels with the destination
// changed in place. t is the operator's amount.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kestrine {

/// t = 1 copies, t = 0 does nothing, else dst += (src - dst) * t for each of n floats.
void LerpRow(float* dst, const float* src, size_t n, float t);
void FillRow32(void* dst, uint32_t value, size_t n);
/// Straight alpha: a = t * src.a; dst.rgb += (src.rgb - dst.rgb) * a, dst.a += (1 - dst.a) * a.
void OverRow(float* dst, const float* src, size_t pixels, float t);
/// Premultiplied: k = 1 - t * src.a; where k < 1, dst = k * dst + src, the source unscaled.
void OverRowPremultiplied(float* dst, const float* src, size_t pixels, float t);

} // namespace Kestrine
