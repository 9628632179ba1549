// Lays a layer (texture1_RECT) over the picture (texture0_RECT), weighted by an opacity and by a
// mask, the layer's alpha or both. The result has the layer's alpha. The colour channels are
// treated alike, so they stay in their stored order.
#pragma once

#include "UlGPGPUShaders.cl"

__constant sampler_t texSamplerB = kFrameSampling;
__constant sampler_t kSampler_inMaskImage = kFrameSampling;

#define BLEND_ARGUMENTS                                                                           \
    (__global float4*, outDest), (__read_only image2d_t, texture0_RECT),                          \
        (__read_only image2d_t, texture1_RECT), (int, inDestPitch),                               \
        (DevicePixelFormat, inDeviceFormat), (int, inWidth), (int, inHeight), (float, fOpacity)

#define BLEND_BODY(weight)                                                                        \
    {                                                                                             \
        if (!IsInsideFrame(inXY, inWidth, inHeight))                                              \
            return;                                                                               \
        const float2 at = MakeCoords(inXY.x, inXY.y).xy;                                          \
        const float4 background = read_imagef(texture0_RECT, texSamplerB, at);                    \
        const float4 foreground = read_imagef(texture1_RECT, texSamplerB, at);                    \
        const float fBlend = (weight) * fOpacity;                                                 \
        WritePixel(WithAlpha(Blend(fBlend, foreground, background), foreground.w), outDest,       \
                   inDestPitch, inDeviceFormat, inXY.x, inXY.y);                                  \
    }

#define ALPHA_BLEND(name, weight) KERNEL(name, BLEND_ARGUMENTS) BLEND_BODY(weight)
#define MASK_BLEND(name, weight) \
    KERNEL(name, (__global float*, pfMaskBuffer), BLEND_ARGUMENTS) BLEND_BODY(weight)

#define ALPHA foreground.w
#define MASK pfMaskBuffer[inXY.x + inXY.y * inWidth]

ALPHA_BLEND(Blend_Normal, ALPHA)
ALPHA_BLEND(Blend_Inverted, 1.0f - ALPHA)
MASK_BLEND(Mask_Blend_Normal, MASK)
MASK_BLEND(Mask_Blend_Inverted, 1.0f - MASK)
MASK_BLEND(Mask_Blend_Normal_ANormal, MASK * ALPHA)
MASK_BLEND(Mask_Blend_Normal_AInverted, MASK * (1.0f - ALPHA))
MASK_BLEND(Mask_Blend_Inverted_ANormal, (1.0f - MASK) * ALPHA)
MASK_BLEND(Mask_Blend_Inverted_AInverted, (1.0f - MASK) * (1.0f - ALPHA))

// Makes a mask buffer of the first stored channel of an image.
KERNEL(CopyMaskToBufferKernel, (__read_only image2d_t, inMaskImage), (__global float*, outDest),
       (int, inWidth), (int, inHeight))
{
    if (IsInsideFrame(inXY, inWidth, inHeight))
        outDest[inXY.x + inXY.y * inWidth] =
            read_imagef(inMaskImage, kSampler_inMaskImage, MakeCoords(inXY.x, inXY.y).xy).x;
}
