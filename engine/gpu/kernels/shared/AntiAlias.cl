// Softening of features one pixel thick: a mask pass finds them, a composer pass blurs across them.
#pragma once

#include "Convolution.cl"

#define kMaxVariationAlong 0.35f
#define kMinChangeAcross 0.065f

// The summed colour of three pixels about `middle`, with their variation from the first one in w.
INLINE float4 MeasureLine(FrameImage frame, float4 at, int2 middle, int2 along)
{
    const float4 first = ReadFrame(frame, at, middle - along);
    const float4 second = ReadFrame(frame, at, middle);
    const float4 third = ReadFrame(frame, at, middle + along);
    return WithAlpha(first + second + third,
                     Dot3(fabs(first - third) + fabs(first - second), 1.0f));
}

// 1 where the pixel's line is even and differs from the even lines on both sides, else 0.
INLINE float ThinFeatureMask(FrameImage frame, float4 at, int2 along)
{
    const float kThird = 0.3333333333f;
    const float4 a = MeasureLine(frame, at, along.yx, along);
    const float4 b = MeasureLine(frame, at, 0, along);
    const float4 c = MeasureLine(frame, at, -along.yx, along);
    const bool even = all((float3)(a.w, b.w, c.w) < kMaxVariationAlong);
    const bool standsOut = Dot3(fabs(b - a), kThird) >= kMinChangeAcross &&
                           Dot3(fabs(b - c), kThird) >= kMinChangeAcross;
    return even && standsOut ? 1.0f : 0.0f;
}

// The mark is widened by a pixel at both ends of the feature.
INLINE float4 BlurAcrossFeature(FrameImage mask, FrameImage picture, float4 at, int2 along,
                                float4 w1, float4 invSum)
{
    const float4 blurred = SumTaps(picture, at, -along.yx, &w1, 1) * invSum;
    const float marked = saturate(ReadFrame(mask, at, 0).x + ReadFrame(mask, at, -along).y +
                                  ReadFrame(mask, at, along).z);
    return Blend(marked, blurred, ReadFrame(picture, at, 0));
}
