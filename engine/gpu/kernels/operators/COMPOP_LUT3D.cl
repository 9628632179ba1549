// Applies a 3D table: red along its width, green along its height, blue along its depth.
#include "LookupTables.cl"

#pragma deferred if HX_FRAMES_IN_BUFFERS && HX_CUBES_IN_BUFFERS
// A processor runs the work-items of a group one after another, each in four-lane registers, and
// most of a pixel's work is finding its corners in the cube. Here the first of every eight
// work-items finds the corners of eight pixels at once, eight lanes to a channel, and interpolates
// each pixel as FetchCube does; the other seven have nothing to do.
#define kLutRun 8

INLINE float8 TableAxis(float8 v, float scale, float offset)
{
    return fmin(fmax(clamp(v, 0.0f, 1.0f) * scale + offset, 0.0f), 1.0f);
}

INLINE int8 FloorToInt8(float8 v)
{
    const int8 truncated = convert_int8(v);
    return truncated + (convert_float8(truncated) > v);
}

__kernel void ShaderKernel_COMPOP_LUT3D(CubeTable texture1_3D, __global float4* outDest,
                                        __global float4* inParameters, FrameMemory texture0_RECT,
                                        int4 texture0_RECT_shape, int inDestPitch,
                                        DevicePixelFormat inDeviceFormat, int inWidth,
                                        int inHeight)
{
    const int first = get_global_id(0), y = get_global_id(1);
    if (first % kLutRun != 0 || first >= inWidth || y >= inHeight)
        return;
    const FrameImage frame = FRAME_OF(texture0_RECT);
    const float4 scale = inParameters[0], offset = inParameters[1];
    float4 pixels[kLutRun];
    float reds[kLutRun], greens[kLutRun], blues[kLutRun];
    for (int i = 0; i < kLutRun; ++i) {
        pixels[i] = ReadFrame(frame, MakeCoords(first + i, y), 0);
        reds[i] = pixels[i].x;
        greens[i] = pixels[i].y;
        blues[i] = pixels[i].z;
    }
    const float side = texture1_3D[0].x;
    const int last = (int)side - 1;
    const float8 red = TableAxis(vload8(0, reds), scale.x, offset.x) * side - 0.5f;
    const float8 green = TableAxis(vload8(0, greens), scale.y, offset.y) * side - 0.5f;
    const float8 blue = TableAxis(vload8(0, blues), scale.z, offset.z) * side - 0.5f;
    const int8 belowX = FloorToInt8(red), belowY = FloorToInt8(green), belowZ = FloorToInt8(blue);
    float tx[kLutRun], ty[kLutRun], tz[kLutRun];
    vstore8(red - convert_float8(belowX), 0, tx);
    vstore8(green - convert_float8(belowY), 0, ty);
    vstore8(blue - convert_float8(belowZ), 0, tz);
    const int rowLength = (int)side, planeLength = rowLength * rowLength;
    const int8 lowX = clamp(belowX, 0, last), highX = clamp(belowX + 1, 0, last);
    const int8 lowY = clamp(belowY, 0, last) * rowLength;
    const int8 highY = clamp(belowY + 1, 0, last) * rowLength;
    const int8 lowZ = clamp(belowZ, 0, last) * planeLength + 1;
    const int8 highZ = clamp(belowZ + 1, 0, last) * planeLength + 1;
    int corners[8][kLutRun];
    vstore8(lowZ + lowY + lowX, 0, corners[0]);
    vstore8(lowZ + lowY + highX, 0, corners[1]);
    vstore8(lowZ + highY + lowX, 0, corners[2]);
    vstore8(lowZ + highY + highX, 0, corners[3]);
    vstore8(highZ + lowY + lowX, 0, corners[4]);
    vstore8(highZ + lowY + highX, 0, corners[5]);
    vstore8(highZ + highY + lowX, 0, corners[6]);
    vstore8(highZ + highY + highX, 0, corners[7]);
    for (int i = 0; i < kLutRun && first + i < inWidth; ++i) {
        const __global float4* cube = texture1_3D;
        const float4 nearLow = Lerp(cube[corners[0][i]], cube[corners[1][i]], tx[i]);
        const float4 nearHigh = Lerp(cube[corners[2][i]], cube[corners[3][i]], tx[i]);
        const float4 farLow = Lerp(cube[corners[4][i]], cube[corners[5][i]], tx[i]);
        const float4 farHigh = Lerp(cube[corners[6][i]], cube[corners[7][i]], tx[i]);
        const float4 mapped =
            Lerp(Lerp(nearLow, nearHigh, ty[i]), Lerp(farLow, farHigh, ty[i]), tz[i]);
        const float4 c = pixels[i];
        WriteVector(WithAlpha(ContinueOutsideUnit(c, mapped), c.w), outDest, inDestPitch,
                    inDeviceFormat, first + i, y);
    }
}
#pragma deferred else
SHADER_KERNEL(COMPOP_LUT3D, INPUTS(texture1_3D), PARAMETERS(__scale1, __offset1))
{
    const float4 c = SOURCE;
    const float4 at = TableCoordinates(c, __scale1, __offset1);
    return WithAlpha(ContinueOutsideUnit(c, FetchCube(texture1_3D, texSampler3D, at)), c.w);
}
#pragma deferred endif
