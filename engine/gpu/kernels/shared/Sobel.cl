// The Sobel gradient.
#pragma once

#include "UlGPGPUShaders.cl"

// The squared magnitude of the gradient of each channel.
INLINE float4 SquaredGradient(FrameImage frame, float4 at)
{
    const float4 diagonal =
        ReadFrame(frame, at, (int2)(1, -1)) - ReadFrame(frame, at, (int2)(-1, 1));
    const float4 before = ReadFrame(frame, at, (int2)(-1, -1));
    const float4 after = ReadFrame(frame, at, (int2)(1, 1));
    const float4 gx = diagonal - before - 2.0f * ReadFrame(frame, at, -kAlongRow) + after +
                      2.0f * ReadFrame(frame, at, kAlongRow);
    const float4 gy = diagonal + before + 2.0f * ReadFrame(frame, at, -kAlongColumn) -
                      2.0f * ReadFrame(frame, at, kAlongColumn) - after;
    return gx * gx + gy * gy;
}

// The weighted magnitude over R, G and B, from 0.0001 to 1.
INLINE float EdgeStrength(FrameImage frame, float4 at, float4 weights)
{
    const float kSquareFloor = 0.00000001f;
    return saturate(sqrtf(MAXs_(Dot3(SquaredGradient(frame, at), weights), kSquareFloor)));
}
