// Work-item indexing and the floating-point functions, at the device's native precision.
#pragma once

#include "KernelWrapper.cl"

INLINE int KernelX(void) { return get_global_id(0); }
INLINE int KernelY(void) { return get_global_id(1); }
INLINE uint2 KernelXYUnsigned(void) { return (uint2)(KernelX(), KernelY()); }
INLINE int2 ThreadID(void) { return (int2)(get_local_id(0), get_local_id(1)); }
INLINE uint2 ThreadIDUnsigned(void) { return convert_uint2(ThreadID()); }
INLINE int2 BlockID(void) { return (int2)(get_group_id(0), get_group_id(1)); }
INLINE uint2 BlockIDUnsigned(void) { return convert_uint2(BlockID()); }
INLINE int2 BlockSize(void) { return (int2)(get_local_size(0), get_local_size(1)); }
INLINE uint2 BlockSizeUnsigned(void) { return convert_uint2(BlockSize()); }
INLINE void SyncThreads(void) { barrier(CLK_LOCAL_MEM_FENCE); }

// Launch ranges are rounded up to whole work-groups, so some work-items have no pixel.
INLINE bool IsInsideFrame(uint2 xy, int width, int height)
{
    return (int)xy.x < width && (int)xy.y < height;
}

INLINE float saturate(float x) { return clamp(x, 0.0f, 1.0f); }
INLINE float fdividef(float x, float y) { return native_divide(x, y); }
INLINE float fabsf(float x) { return fabs(x); }
INLINE float rsqrtf(float x) { return native_rsqrt(x); }
INLINE float sqrtf(float x) { return native_sqrt(x); }
INLINE float cosf(float x) { return native_cos(x); }
INLINE float sinf(float x) { return native_sin(x); }
INLINE float atan2f(float y, float x) { return atan2(y, x); }
INLINE float LERP(float a, float b, float s) { return a + s * (b - a); }

// The power curve mirrored through the origin, so that negative values keep their sign.
INLINE float Power(float x, float p)
{
    return x >= 0.0f ? native_powr(fabs(x), p) : -native_powr(-x, p);
}

// The ordered compares lean toward acceptance: "less" also holds just above the other value.
#define kCompareTolerance 0.000008f
INLINE bool fIsEqual(float a, float b) { return fabs(a - b) < kCompareTolerance; }
INLINE bool fIsNotEqual(float a, float b) { return !fIsEqual(a, b); }
INLINE bool fIsLessThan(float a, float b) { return a - kCompareTolerance < b; }
INLINE bool fIsLessThanOrEqual(float a, float b) { return a - kCompareTolerance <= b; }
INLINE bool fIsGreaterThan(float a, float b) { return a + kCompareTolerance > b; }
INLINE bool fIsGreaterThanOrEqual(float a, float b) { return a + kCompareTolerance >= b; }
