// Symmetric filters. They return the weighted sum; the caller normalises it.
#pragma once

#include "UlGPGPUShaders.cl"

// The centre weighs 1; weights[k - 1] is for both taps at distance k, of which the one in
// `direction` is added first.
INLINE float4 SumTaps(FrameImage frame, float4 at, int2 direction, const float4* weights,
                      int radius)
{
    float4 sum = ReadFrame(frame, at, 0);
    for (int k = 1; k <= radius; ++k) {
        sum += ReadFrame(frame, at, direction * k) * weights[k - 1];
        sum += ReadFrame(frame, at, direction * -k) * weights[k - 1];
    }
    return sum;
}

INLINE float4 Sum9Taps(FrameImage frame, float4 at, int2 direction, float4 w1, float4 w2, float4 w3,
                       float4 w4)
{
    const float4 weights[] = {w1, w2, w3, w4};
    return SumTaps(frame, at, direction, weights, 4);
}

INLINE float4 Sum3x3(FrameImage frame, float4 at, float4 center, float4 side, float4 corner)
{
    float4 sum = ReadFrame(frame, at, 0) * center;
    sum += ReadFrame(frame, at, (int2)(-1, 1)) * corner;
    sum += ReadFrame(frame, at, (int2)(1, 1)) * corner;
    sum += ReadFrame(frame, at, (int2)(-1, -1)) * corner;
    sum += ReadFrame(frame, at, (int2)(1, -1)) * corner;
    sum += ReadFrame(frame, at, (int2)(-1, 0)) * side;
    sum += ReadFrame(frame, at, (int2)(1, 0)) * side;
    sum += ReadFrame(frame, at, (int2)(0, 1)) * side;
    sum += ReadFrame(frame, at, (int2)(0, -1)) * side;
    return sum;
}

// Blurs the key, which travels in alpha. `weights` holds those of the distances 1 to 4.
INLINE float BlurKey(FrameImage frame, float4 at, int2 direction, float4 weights, float invSum)
{
    return Sum9Taps(frame, at, direction, weights.x, weights.y, weights.z, weights.w).w * invSum;
}
