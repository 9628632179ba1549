// How far each pixel lies inside a range of hue, lightness and saturation. Unlike the other shader
// kernels it writes one float per pixel, in rows of the frame's width.
#include "DirectionalSmoothing.cl"
#include "Hls.cl"
#include "PerceptualQuantizer.cl"

// Branch flags.
enum { kDenoise, kHdr };

KERNEL(ShaderKernel_RiVodezSecondaryKey, (__read_only image2d_t, texture2_2D),
       (__global int*, paiBrVector), (__global float*, outDest), (__global float4*, inParameters),
       FRAME_ENTRY(texture0_RECT), (DevicePixelFormat, inDeviceFormat), (int, inWidth),
       (int, inHeight))
{
    if (!IsInsideFrame(inXY, inWidth, inHeight))
        return;
    const FrameImage frame = FRAME_OF(texture0_RECT);
    const float4 fragment_texcoord0 = MakeCoords(inXY.x, inXY.y);
    const float4 invert = inParameters[0];
    const float4 maxDiff5 = inParameters[1];
    const float4 strength = inParameters[2];

    float4 c = ReadFrame(frame, fragment_texcoord0, 0);
    if (paiBrVector[kDenoise])
        c = Blend(strength, Smooth5x5(frame, fragment_texcoord0, maxDiff5), c);
    c = paiBrVector[kHdr] ? EncodePq(c) : Encode(c);
    outDest[inWidth * inXY.y + inXY.x] = HlsKey(c, texture2_2D, invert.x);
}
