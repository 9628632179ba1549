// Noise reduction that keeps edges: a pixel is averaged with those of the four lines through it
// along which the brightness hardly changes.
#pragma once

#include "UlGPGPUShaders.cl"

#define kBrightnessWeights RGB(0.9f, 1.0f, 0.8f)

__constant int2 kSmoothingLines[4] = {(int2)(1, 0), (int2)(-1, -1), (int2)(0, -1), (int2)(1, -1)};

// `maxDiff` bounds a line's brightness range: x at a mean luma of 0, y at 1.
INLINE float4 SmoothAlongLines(FrameImage frame, float4 at, int radius, float4 meanLumaWeights,
                               float4 maxDiff)
{
    const float4 centre = ReadFrame(frame, at, 0);
    float4 total = centre;
    float accepted = 0.0f;
    for (int line = 0; line < 4; ++line) {
        float4 sum = 0.0f;
        float darkest = Dot3(centre, kBrightnessWeights);
        float brightest = darkest;
        for (int i = -radius; i <= radius; ++i) {
            if (i == 0)
                continue;
            const float4 tap = ReadFrame(frame, at, kSmoothingLines[line] * i);
            const float brightness = Dot3(tap, kBrightnessWeights);
            darkest = MINs_(darkest, brightness);
            brightest = MAXs_(brightest, brightness);
            sum += tap;
        }
        const float luma = saturate(Dot3(sum, meanLumaWeights) + Dot3(centre, meanLumaWeights));
        const float isSmooth = SLTs_(brightest - darkest, Blend(luma, maxDiff.y, maxDiff.x).x);
        total += isSmooth * sum;
        accepted += isSmooth;
    }
    return total * recipf(2 * radius * accepted + 1.0f);
}

// The luma weights are BT.601's, divided by the number of pixels on a line.
INLINE float4 Smooth3x3(FrameImage frame, float4 at, float4 maxDiff)
{
    return SmoothAlongLines(frame, at, 1, RGB(0.0996666667f, 0.1956666667f, 0.038f), maxDiff);
}

INLINE float4 Smooth5x5(FrameImage frame, float4 at, float4 maxDiff)
{
    return SmoothAlongLines(frame, at, 2, RGB(0.0598f, 0.1174f, 0.0228f), maxDiff);
}
