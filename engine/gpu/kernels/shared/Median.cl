// One pass of a separable median filter.
#pragma once

#include "UlGPGPUShaders.cl"

#define kMaxMedianTaps 7

// The median of each channel over `count` pixels along `direction`, by an odd-even transposition
// sort. The compiler drops the comparisons that do not lead to the middle position.
INLINE float4 Median(FrameImage frame, float4 at, int2 direction, int count)
{
    float4 taps[kMaxMedianTaps];
    for (int i = 0; i < count; ++i)
        taps[i] = ReadFrame(frame, at, direction * (i - count / 2));

    for (int stage = 0; stage < count; ++stage) {
        for (int p = stage % 2; p + 1 < count; p += 2) {
            const float4 smaller = Min(taps[p], taps[p + 1]);
            taps[p + 1] = Max(taps[p], taps[p + 1]);
            taps[p] = smaller;
        }
    }
    return taps[count / 2];
}
