// Device frame buffers and arithmetic on their pixels. A buffer holds B, G, R, A per pixel, in
// 16-bit or 32-bit floats; its pitch counts pixels, not bytes.
#pragma once

#include "KernelCore.cl"

typedef enum
{
    kDevicePixelFormat_BGRA_4444_16f = 0,
    kDevicePixelFormat_BGRA_4444_32f = 1
} DevicePixelFormat;

typedef struct __attribute__((aligned(16)))
{
    float b, g, r, a;
} PixelRGB;

INLINE PixelRGB BGRA(float b, float g, float r, float a)
{
    const PixelRGB pixel = {b, g, r, a};
    return pixel;
}

INLINE float4 ConvertRGB_To_Components(PixelRGB p) { return (float4)(p.b, p.g, p.r, p.a); }
INLINE PixelRGB ConvertComponents_To_RGB(float4 v) { return BGRA(v.x, v.y, v.z, v.w); }

// "#pragma deferred X" becomes "#X" in the embedded text: whether the 16-bit paths exist is decided
// for each device, when its OpenCL compiler builds the program.
INLINE float4 ReadPixelIndex(const __global float4* image, DevicePixelFormat format, int index)
{
#pragma deferred if HX_OPENCL_SUPPORTS_16F
    if (format == kDevicePixelFormat_BGRA_4444_16f)
        return vload_half4(index, (const __global half*)image);
#pragma deferred endif
    return image[index];
}

INLINE void WritePixelIndex(float4 pixel, __global float4* image, DevicePixelFormat format,
                            int index)
{
#pragma deferred if HX_OPENCL_SUPPORTS_16F
    if (format == kDevicePixelFormat_BGRA_4444_16f) {
        // Toward zero, not to nearest: a large value never turns into infinity.
        vstore_half4_rtz(pixel, index, (__global half*)image);
        return;
    }
#pragma deferred endif
    image[index] = pixel;
}

INLINE float4 ReadPixel(const __global float4* image, int pitch, DevicePixelFormat format, int x,
                        int y)
{
    return ReadPixelIndex(image, format, mul24(y, pitch) + x);
}

INLINE void WritePixel(float4 pixel, __global float4* image, int pitch, DevicePixelFormat format,
                       int x, int y)
{
    WritePixelIndex(pixel, image, format, mul24(y, pitch) + x);
}

INLINE PixelRGB ReadRGBPixel(const __global float4* image, int pitch, DevicePixelFormat format,
                             int x, int y)
{
    return ConvertComponents_To_RGB(ReadPixel(image, pitch, format, x, y));
}

INLINE void WriteRGBPixel(PixelRGB pixel, __global float4* image, int pitch,
                          DevicePixelFormat format, int x, int y)
{
    WritePixel(ConvertRGB_To_Components(pixel), image, pitch, format, x, y);
}

#define AS_VECTOR ConvertRGB_To_Components
#define AS_PIXEL ConvertComponents_To_RGB

INLINE PixelRGB AddPixels(PixelRGB p, PixelRGB q) { return AS_PIXEL(AS_VECTOR(p) + AS_VECTOR(q)); }

INLINE PixelRGB SubtractPixels(PixelRGB p, PixelRGB q)
{
    return AS_PIXEL(AS_VECTOR(p) - AS_VECTOR(q));
}

INLINE PixelRGB MultiplyPixels(PixelRGB p, PixelRGB q)
{
    return AS_PIXEL(AS_VECTOR(p) * AS_VECTOR(q));
}

INLINE PixelRGB DividePixels(PixelRGB p, PixelRGB q)
{
    return BGRA(fdividef(p.b, q.b), fdividef(p.g, q.g), fdividef(p.r, q.r), fdividef(p.a, q.a));
}

INLINE PixelRGB MultiplyPixel(PixelRGB p, float s) { return MultiplyPixels(p, BGRA(s, s, s, s)); }
INLINE PixelRGB DividePixel(PixelRGB p, float s) { return DividePixels(p, BGRA(s, s, s, s)); }

INLINE PixelRGB PowerPixels(PixelRGB p, float s)
{
    return BGRA(Power(p.b, s), Power(p.g, s), Power(p.r, s), Power(p.a, s));
}

INLINE PixelRGB AbsPixels(PixelRGB p) { return AS_PIXEL(fabs(AS_VECTOR(p))); }
INLINE float MaxPixel(PixelRGB p) { return fmax(fmax(fmax(p.b, p.g), p.r), p.a); }

INLINE PixelRGB ClampPixel(PixelRGB p, float lo, float hi)
{
    return AS_PIXEL(clamp(AS_VECTOR(p), lo, hi));
}

INLINE PixelRGB OpaquePixel(PixelRGB p) { return BGRA(p.b, p.g, p.r, 1.0f); }
INLINE PixelRGB PremultiplyPixel(PixelRGB p) { return BGRA(p.b * p.a, p.g * p.a, p.r * p.a, p.a); }

INLINE PixelRGB UnpremultiplyPixel(PixelRGB p)
{
    const float alpha = saturate(p.a);
    if (fIsLessThanOrEqual(alpha, 0.0f))
        return BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    const float scale = fdividef(1.0f, alpha);
    return BGRA(p.b * scale, p.g * scale, p.r * scale, alpha);
}

#define kDisplayGamma 2.2f
INLINE float ToLinearColor(float v) { return Power(v, kDisplayGamma); }
INLINE float FromLinearColor(float v) { return Power(v, 1.0f / kDisplayGamma); }

INLINE PixelRGB PremultiplyLinearizePixel(PixelRGB p)
{
    return PremultiplyPixel(
        BGRA(ToLinearColor(p.b), ToLinearColor(p.g), ToLinearColor(p.r), saturate(p.a)));
}

INLINE PixelRGB UnpremultiplyUnlinearizePixel(PixelRGB p)
{
    p = UnpremultiplyPixel(p);
    return BGRA(FromLinearColor(p.b), FromLinearColor(p.g), FromLinearColor(p.r), p.a);
}
