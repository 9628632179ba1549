// The frame that all shader kernels share: one work-item per destination pixel, a formula that
// returns its colour as R, G, B, A, and the store into the destination's B, G, R, A.
#pragma once

#include "Pixels.cl"

#define kFrameSampling \
    (CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST)
#define kTableSampling (CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR)
__constant sampler_t texSamplerRECT = kFrameSampling;
__constant sampler_t texSampler1D = kTableSampling;
__constant sampler_t texSampler2D = kTableSampling;
__constant sampler_t texSampler3D = kTableSampling;

// The centre of a pixel in the coordinates of a frame image.
INLINE float4 MakeCoords(float x, float y) { return (float4)(x + 0.5f, y + 0.5f, 0.0f, 0.0f); }

INLINE void WriteVector(float4 v, __global float4* outImage, int pitch, DevicePixelFormat format,
                        int x, int y)
{
    WritePixel(v.zyxw, outImage, pitch, format, x, y);
}

// Writes the kernel ShaderKernel_<name> around the formula that follows the macro.
//
//     SHADER_KERNEL(Gain, INPUTS(), PARAMETERS(gain))
//     {
//         return SOURCE * gain;
//     }
//
// INPUTS are the kernel's arguments ahead of the common ones, out of the list below. PARAMETERS
// name the float4 entries of the parameter block in their order. The formula sees both by name.
#define SHADER_KERNEL(name, inputs, parameters)                                                  \
    FORMULA(name, inputs, parameters);                                                           \
    KERNEL(ShaderKernel_##name, ENTRY_INPUTS(inputs)(__global float4*, outDest),                 \
           (__global float4*, inParameters), FRAME_ENTRY(texture0_RECT), (int, inDestPitch),     \
           (DevicePixelFormat, inDeviceFormat), (int, inWidth), (int, inHeight))                 \
    {                                                                                            \
        if (!IsInsideFrame(inXY, inWidth, inHeight))                                             \
            return;                                                                              \
        const float4 result_color = EVALUATE(name, inputs, parameters);                          \
        WriteVector(result_color, outDest, inDestPitch, inDeviceFormat, inXY.x, inXY.y);         \
    }                                                                                            \
    FORMULA(name, inputs, parameters)

#define INPUTS(...) __VA_OPT__(BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))
#define PARAMETERS INPUTS

// A frame is an image that the kernel samples, or, where the device samples images in software, the
// frame's own buffer, read where it lies. Either way the entry takes the frame's shape beside it:
// its pitch in pixels, its width, its height and its format.
#pragma deferred if HX_FRAMES_IN_BUFFERS
#pragma deferred define FrameMemory __global const float4*
typedef struct
{
    __global const float4* pixels;
    int4 shape;
} FrameImage;
INLINE FrameImage MakeFrame(__global const float4* pixels, int4 shape)
{
    const FrameImage frame = {pixels, shape};
    return frame;
}
#pragma deferred else
#pragma deferred define FrameMemory __read_only image2d_t
#pragma deferred define FrameImage __read_only image2d_t
#pragma deferred define MakeFrame(image, shape) (image)
#pragma deferred endif

#define FRAME_ENTRY(name) (FrameMemory, name), (int4, name##_shape)
#define FRAME_OF(name) MakeFrame(name, name##_shape)

// A cube is an image that a linear sampler reads, or, where the device samples images in software,
// a buffer that FetchCube interpolates itself.
#pragma deferred if HX_CUBES_IN_BUFFERS
#pragma deferred define CubeTable __global const float4*
#pragma deferred else
#pragma deferred define CubeTable __read_only image3d_t
#pragma deferred endif

#define TYPE_OF_texture1_RECT FrameImage
#define TYPE_OF_texture1_1D __read_only image2d_t
#define TYPE_OF_texture1_3D CubeTable
#define TYPE_OF_texture2_2D __read_only image2d_t
#define TYPE_OF_texture2_3D CubeTable
#define TYPE_OF_texture3_2D __read_only image2d_t
#define TYPE_OF_paiBrVector __global int*

// In a formula: the pixel of the source frame, which is the previous pass's output, and that of the
// second frame, which in a chain of passes is the chain's input. dy = 1 is the next row.
#define SOURCE SOURCE_AT(0, 0)
#define SOURCE_AT(dx, dy) ReadFrame(texture0_RECT, fragment_texcoord0, (int2)(dx, dy))
#define SECOND SECOND_AT(0, 0)
#define SECOND_AT(dx, dy) ReadFrame(texture1_RECT, fragment_texcoord1, (int2)(dx, dy))

#define FORMULA(name, inputs, parameters)                                                        \
    INLINE float4 name##_Formula(                                                                \
        BOOST_PP_SEQ_FOR_EACH(DECLARE_INPUT, ~, inputs) FrameImage texture0_RECT,                \
        float4 fragment_texcoord0,                                                               \
        float4 fragment_texcoord1 BOOST_PP_SEQ_FOR_EACH(DECLARE_PARAMETER, ~, parameters))

#define EVALUATE(name, inputs, parameters)                                                       \
    name##_Formula(BOOST_PP_SEQ_FOR_EACH(PASS_INPUT, ~, inputs) FRAME_OF(texture0_RECT),         \
                   MakeCoords(inXY.x, inXY.y), MakeCoords(inXY.x, inXY.y)                        \
                   BOOST_PP_SEQ_FOR_EACH_I(PASS_PARAMETER, ~, parameters))

#define ENTRY_INPUTS(inputs) BOOST_PP_SEQ_FOR_EACH(ENTRY_INPUT, ~, inputs)
#define ENTRY_INPUT(r, unused, input) BOOST_PP_CAT(ENTRY_OF_, input),
#define DECLARE_INPUT(r, unused, input) BOOST_PP_CAT(TYPE_OF_, input) input,
#define PASS_INPUT(r, unused, input) BOOST_PP_CAT(PASS_OF_, input),
// A frame input comes with its shape; the others are taken as they are.
#define ENTRY_OF_texture1_RECT FRAME_ENTRY(texture1_RECT)
#define PASS_OF_texture1_RECT FRAME_OF(texture1_RECT)
#define ENTRY_OF_TABLE(input) (TYPE_OF_##input, input)
#define ENTRY_OF_texture1_1D ENTRY_OF_TABLE(texture1_1D)
#define ENTRY_OF_texture1_3D ENTRY_OF_TABLE(texture1_3D)
#define ENTRY_OF_texture2_2D ENTRY_OF_TABLE(texture2_2D)
#define ENTRY_OF_texture2_3D ENTRY_OF_TABLE(texture2_3D)
#define ENTRY_OF_texture3_2D ENTRY_OF_TABLE(texture3_2D)
#define ENTRY_OF_paiBrVector ENTRY_OF_TABLE(paiBrVector)
#define PASS_OF_texture1_1D texture1_1D
#define PASS_OF_texture1_3D texture1_3D
#define PASS_OF_texture2_2D texture2_2D
#define PASS_OF_texture2_3D texture2_3D
#define PASS_OF_texture3_2D texture3_2D
#define PASS_OF_paiBrVector paiBrVector
#define DECLARE_PARAMETER(r, unused, parameter) , float4 parameter
#define PASS_PARAMETER(r, unused, index, parameter) , inParameters[index]
