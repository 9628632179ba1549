/*
 * Blends or fills one row of pixels in place, with early exits where the amount or the source's
 * alpha leaves the destination as it is.
 */
#include "engine/cpu/engine/RowOperations.h"

#include <algorithm>
#include <cstring>

namespace Kestrine {

// Plain loops without branches in their bodies: the compiler turns them into vector code.

void LerpRow(float* dst, const float* src, size_t n, float t)
{
    if (t == 0)
        return;
    // Copying gives the source's exact values, free of the rounding in the blend, and memmove
    // allows the rows to overlap.
    if (t == 1) {
        std::memmove(dst, src, n * sizeof(float));
        return;
    }
    for (size_t i = 0; i < n; ++i)
        dst[i] = dst[i] + (src[i] - dst[i]) * t;
}

void FillRow32(void* dst, uint32_t value, size_t n)
{
    std::fill_n(static_cast<uint32_t*>(dst), n, value);
}

void OverRow(float* dst, const float* src, size_t pixels, float t)
{
    if (t == 0)
        return;
    for (size_t p = 0; p < pixels; ++p, dst += 4, src += 4) {
        const float a = t * src[3];
        if (a == 0)
            continue;
        for (int c = 0; c < 3; ++c)
            dst[c] += (src[c] - dst[c]) * a;
        dst[3] += (1 - dst[3]) * a;
    }
}

void OverRowPremultiplied(float* dst, const float* src, size_t pixels, float t)
{
    if (t == 0)
        return;
    for (size_t p = 0; p < pixels; ++p, dst += 4, src += 4) {
        const float k = 1 - t * src[3];
        // Skips pixels whose scaled alpha is zero, negative or NaN, so colour stored under zero
        // alpha is not added.
        if (!(k < 1))
            continue;
        for (int c = 0; c < 4; ++c)
            dst[c] = k * dst[c] + src[c];
    }
}

} // namespace Kestrine
