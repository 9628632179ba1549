// Smoothing that keeps edges: a pixel takes the mean of that one of the four square windows meeting
// at it whose colours vary least.
#pragma once

#include "UlGPGPUShaders.cl"

#define kMaxWindowTaps 16

// The window's mean colour, with the summed variance of R, G and B in w. `start` is its lowest
// column and highest row.
INLINE float4 WindowStatistics(FrameImage frame, float4 at, int2 start, int side)
{
    const int count = side * side;
    const float scale = 1.0f / count;
    float4 taps[kMaxWindowTaps];
    float4 sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        taps[i] = ReadFrame(frame, at, start + (int2)(i % side, -(i / side)));
        sum += taps[i];
    }

    const float4 mean = sum * scale;
    float4 squares = 0.0f;
    for (int i = 0; i < count; ++i)
        squares += (mean - taps[i]) * (mean - taps[i]);
    return WithAlpha(mean, Dot3(squares, scale));
}

// A tie goes to the second.
INLINE float4 Calmer(float4 first, float4 second)
{
    return Blend(SLTs_(first.w, second.w), first, second);
}

INLINE float4 Kuwahara(FrameImage frame, float4 at, int radius)
{
    const int side = radius + 1;
    const float4 nextRows = Calmer(WindowStatistics(frame, at, (int2)(-radius, radius), side),
                                   WindowStatistics(frame, at, (int2)(0, radius), side));
    const float4 previousRows = Calmer(WindowStatistics(frame, at, (int2)(-radius, 0), side),
                                       WindowStatistics(frame, at, (int2)(0, 0), side));
    return WithAlpha(Calmer(previousRows, nextRows), ReadFrame(frame, at, 0).w);
}
