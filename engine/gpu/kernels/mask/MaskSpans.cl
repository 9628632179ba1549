// Draws a mask from the stretches in which each row crosses the feather band.
//
// The data starts with the number of each row's first record and the total; the records follow,
// those of a row in ascending order of their right ends.
#pragma once

#include "MaskFalloff.cl"

#define kShortestSpan 1e-3f

// Z is the ramp value; Inner is set where that end lies on the inner contour.
typedef struct
{
    float fLeftX, fLeftZ, fLeftExponent, fLeftWeight;
    int iLeftInner;
    float fRightX, fRightZ, fRightExponent, fRightWeight;
    int iRightInner;
} SIntersection;

INLINE float ShadeSpan(const __global SIntersection* span, float x)
{
    float toLeft = fabsf(x - span->fLeftX);
    float toRight = fabsf(x - span->fRightX);
    if (toLeft + toRight <= kShortestSpan)
        toLeft = toRight = 1.0f;
    const float4 left = RGB(span->fLeftZ, span->fLeftExponent, span->fLeftWeight);
    const float4 right = RGB(span->fRightZ, span->fRightExponent, span->fRightWeight);
    const float4 here = (left * toRight + right * toLeft) * (1.0f / (toLeft + toRight));
    return Falloff(here.x, here.y, here.z);
}

// Crossings of the inner contour to the left of the point tell whether it lies inside that contour.
INLINE float ShadeRow(const __global SIntersection* spans, uint count, float fPointX)
{
    bool bLeftInInner = false;
    uint nFirstRight = 0;
    for (uint n = 0; n < count; ++n) {
        if (spans[n].fRightX < fPointX) {
            bLeftInInner ^= spans[n].iLeftInner || spans[n].iRightInner;
            nFirstRight = n + 1;
        }
    }
    if (nFirstRight == count)
        return 0.0f;

    bool bInInner = bLeftInInner;
    float fResult = 0.0f;
    for (uint n = nFirstRight; n < count; ++n) {
        if (spans[n].fLeftX > fPointX)
            continue;
        bInInner ^= spans[n].iLeftInner != 0;
        fResult = fmax(fResult, ShadeSpan(spans + n, fPointX));
    }
    return bInInner ? 1.0f : fmin(fResult, 1.0f);
}

// A pixel is sampled at its left edge. fFromX and fToX are the frame's edges in the records' space.
KERNEL(ShadingMaskKernel, (__global float*, pfMaskBuffer), (__global unsigned int*, pnScanlines),
       (float, fToX), (float, fFromX), (unsigned int, nWidth), (unsigned int, nHeight))
{
    if (inXY.x >= nWidth || inXY.y >= nHeight)
        return;
    const __global SIntersection* spans =
        (const __global SIntersection*)(pnScanlines + nHeight + 1);
    const uint first = pnScanlines[inXY.y];
    const float offset = (fToX - fFromX) / nWidth * inXY.x;
    pfMaskBuffer[inXY.y * nWidth + inXY.x] =
        ShadeRow(spans + first, pnScanlines[inXY.y + 1] - first, fFromX + offset);
}
