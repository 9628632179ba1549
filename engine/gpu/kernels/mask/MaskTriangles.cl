// Draws a mask from triangles that the host has sorted into square bins.
//
// The data starts with the queues of triangle numbers, one for each bin in each round; a bin with
// more triangles than a queue holds goes on in the next round. The triangle records follow.
#pragma once

#include "MaskFalloff.cl"

#define kBinSide 32
#define kQueueLength 256
#define kEndOfQueue 0xFFFFFFFFu
#define kOnEdgeTolerance 1e-5f

// Six triples: (a, b, c) of the edge function a x + b y + c of each vertex, which is 0 on the
// opposite edge and positive inside; then intensity, exponent and weight at the three vertices.
typedef struct
{
    float afData[18];
} STriangle;

enum { kIntensities = 3, kExponents, kWeights };

INLINE float4 Triple(const __global STriangle* triangle, int index)
{
    return (float4)(vload3(index, triangle->afData), 0.0f);
}

// Negative when the point is outside. Of two triangles that share an edge only one owns the points
// on it: the one to its right, or for a horizontal edge the one with the smaller y.
INLINE float EdgeValue(float4 edge, float2 point)
{
    const float value = point.x * edge.x + point.y * edge.y + edge.z;
    if (fabsf(value) >= kOnEdgeTolerance)
        return value;
    return edge.x < 0.0f || (edge.x == 0.0f && edge.y >= 0.0f) ? -1.0f : 0.0f;
}

// Of the triangles that cover the point, the first with the highest intensity decides.
INLINE float ShadePoint(float fFragmentX, float fFragmentY, const __global uint* firstQueue,
                        uint queueStride, uint rounds, const __global STriangle* triangles)
{
    const float2 point = (float2)(fFragmentX, fFragmentY);
    float fMaxMaskValue = 0.0f;
    float fOutMaskValue = 0.0f;
    for (uint turn = 0; turn < rounds; ++turn) {
        const __global uint* queue = firstQueue + turn * queueStride;
        for (int i = 0; i < kQueueLength && queue[i] != kEndOfQueue; ++i) {
            const __global STriangle* triangle = triangles + queue[i];
            const float fBarycentricX = EdgeValue(Triple(triangle, 0), point);
            const float fBarycentricY = EdgeValue(Triple(triangle, 1), point);
            const float fBarycentricZ = EdgeValue(Triple(triangle, 2), point);
            float4 barycentric = RGB(fBarycentricX, fBarycentricY, fBarycentricZ);
            if (any(barycentric < 0.0f))
                continue;
            barycentric /= Dot3(barycentric, 1.0f);

            const float fIntensity = Dot3(barycentric, Triple(triangle, kIntensities));
            if (fIntensity > fMaxMaskValue) {
                fMaxMaskValue = fIntensity;
                fOutMaskValue = Falloff(fIntensity, Dot3(barycentric, Triple(triangle, kExponents)),
                                        Dot3(barycentric, Triple(triangle, kWeights)));
            }
        }
    }
    return fOutMaskValue;
}

// For x and for y. A rectangle is its first column and row and then its exclusive ends.
INLINE int2 IsWithin(int2 position, uint4 rectangle)
{
    const int4 bounds = convert_int4(rectangle);
    return position >= bounds.xy && position < bounds.zw;
}

// Computes the pixels of rcROI, and mirrors them through ptSymmetry into the rest of rcFrame. The
// buffer holds the frame's rows in reverse order.
KERNEL(RasterizationKernel, (__global float*, pfMaskBuffer), (__global const unsigned int*, pnData),
       (const unsigned int, nLineStride), (const uint4, rcROI), (const uint4, rcFrame),
       (const int2, ptSymmetry), (unsigned int, nWidthInBins), (unsigned int, nTotalBins),
       (unsigned int, nQueueRounds))
{
    // The region of a mirrored launch reaches beyond a frame that is one pixel wide or high.
    const int2 pixel = convert_int2(inXY);
    if (!all(IsWithin(pixel, rcROI)) || any(inXY >= rcFrame.zw))
        return;

    const uint nBinID = inXY.x / kBinSide + inXY.y / kBinSide * nWidthInBins;
    const uint roundLength = nTotalBins * kQueueLength;
    const float4 fragment = MakeCoords(pixel.x, pixel.y);
    const float value =
        ShadePoint(fragment.x, fragment.y, pnData + nBinID * kQueueLength, roundLength,
                   nQueueRounds, (const __global STriangle*)(pnData + roundLength * nQueueRounds));

    // Columns and rows of the region have their own work-items: mirroring into them would be a
    // race.
    const int2 mirror = ptSymmetry - pixel;
    const int2 mirrors = IsWithin(mirror, rcFrame) && !IsWithin(mirror, rcROI);

    __global float* row = pfMaskBuffer + (rcFrame.w - 1 - pixel.y) * nLineStride;
    row[pixel.x] = value;
    if (mirrors.x)
        row[mirror.x] = value;
    if (mirrors.y) {
        row = pfMaskBuffer + (rcFrame.w - 1 - mirror.y) * nLineStride;
        row[pixel.x] = value;
        if (mirrors.x)
            row[mirror.x] = value;
    }
}
