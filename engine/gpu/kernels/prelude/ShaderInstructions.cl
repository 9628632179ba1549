// The shader operations as instructions over float4 registers, for code that follows a fragment
// program line by line.
//
// A name is the mnemonic; then the kinds of the destination and the sources (v float4, s float; all
// v when absent); _SAT when the result is clamped to 0..1; the written components when not all
// four; and a final underscore when the result is returned as a float.
#pragma once

#include "ShaderOperations.cl"

INLINE float fast_powf(float x, float p) { return native_powr(x, p); }
INLINE float fast_log2f(float x) { return native_log2(x); }
INLINE float recipf(float x) { return native_recip(x); }

// A row of the table gives the sources' kinds and the result in terms of a, b and c, which are the
// sources widened to float4. They are copies, so a destination may be a source too.
#define KIND_v float4
#define KIND_s float
#define SOURCES1(A) (KIND_##A inSrc0), (a = inSrc0)
#define SOURCES2(A, B) (KIND_##A inSrc0, KIND_##B inSrc1), (a = inSrc0, b = inSrc1)
#define SOURCES3(A, B, C) \
    (KIND_##A inSrc0, KIND_##B inSrc1, KIND_##C inSrc2), (a = inSrc0, b = inSrc1, c = inSrc2)
#define BY_COUNT(A, B, C, chosen, ...) chosen
#define SOURCES(...) BY_COUNT(__VA_ARGS__, SOURCES3, SOURCES2, SOURCES1, ~)(__VA_ARGS__)
#define UNWRAP(...) __VA_ARGS__
#define APPLY(form, ...) form(__VA_ARGS__)

#define WRITES(name, kinds, mask, result) APPLY(WRITING_FORM, name, SOURCES kinds, mask, result)
#define WRITING_FORM(name, sources, widened, mask, result) \
    INLINE void name(float4* outDest, UNWRAP sources)      \
    {                                                      \
        const float4 UNWRAP widened, value = result;       \
        (*outDest).mask = value.mask;                      \
    }

#define RETURNS(name, kinds, result) APPLY(RETURNING_FORM, name, SOURCES kinds, result)
#define RETURNING_FORM(name, sources, widened, result) \
    INLINE float name sources                          \
    {                                                  \
        const float4 UNWRAP widened, value = result;   \
        return value.x;                                \
    }

WRITES(ADD, (v, v), xyzw, a + b)
WRITES(ADDvvs, (v, s), xyzw, a + b)
WRITES(ADDvss, (s, s), xyzw, a + b)
WRITES(ADD_xyz, (v, v), xyz, a + b)
WRITES(ADDvsv_xyz, (s, v), xyz, a + b)
WRITES(ADDvvs_xyz, (v, s), xyz, a + b)
WRITES(ADD_SAT, (v, v), xyzw, Saturate(a + b))
RETURNS(ADDs_, (s, s), a + b)

WRITES(SUB, (v, v), xyzw, a - b)
WRITES(SUB_xy, (v, v), xy, a - b)
WRITES(SUB_zw, (v, v), zw, a - b)
WRITES(SUBvvs, (v, s), xyzw, a - b)
WRITES(SUBvsv, (s, v), xyzw, a - b)
WRITES(SUBvvs_xyz, (v, s), xyz, a - b)
WRITES(SUBvss_xyz, (s, s), xyz, a - b)
WRITES(SUB_SAT, (v, v), xyzw, Saturate(a - b))
RETURNS(SUBs_, (s, s), a - b)

WRITES(MUL, (v, v), xyzw, a * b)
WRITES(MULvvs, (v, s), xyzw, a * b)
WRITES(MULvsv, (s, v), xyzw, a * b)
WRITES(MULvss, (s, s), xyzw, a * b)
WRITES(MUL_xyz, (v, v), xyz, a * b)
WRITES(MULvvs_xyz, (v, s), xyz, a * b)
WRITES(MULvsv_xyz, (s, v), xyz, a * b)
WRITES(MULvss_xyz, (s, s), xyz, a * b)
WRITES(MULvvs_xz, (v, s), xz, a * b)
WRITES(MUL_xy, (v, v), xy, a * b)
WRITES(MULvsv_yz, (s, v), yz, a * b)
WRITES(MUL_zw, (v, v), zw, a * b)
WRITES(MULvsv_zw, (s, v), zw, a * b)
WRITES(MUL_SAT, (v, v), xyzw, Saturate(a * b))
WRITES(MULvvs_SAT, (v, s), xyzw, Saturate(a * b))
WRITES(MULvsv_SAT, (s, v), xyzw, Saturate(a * b))
RETURNS(MULs_, (s, s), a * b)
RETURNS(MULs_SAT_, (s, s), Saturate(a * b))

WRITES(MAD, (v, v, v), xyzw, a * b + c)
WRITES(MADvvvs, (v, v, s), xyzw, a * b + c)
WRITES(MADvvsv, (v, s, v), xyzw, a * b + c)
WRITES(MADvvss, (v, s, s), xyzw, a * b + c)
WRITES(MADvsvv, (s, v, v), xyzw, a * b + c)
WRITES(MADvsvs, (s, v, s), xyzw, a * b + c)
WRITES(MADvvss_xyz, (v, s, s), xyz, a * b + c)
WRITES(MADvvsv_xyz, (v, s, v), xyz, a * b + c)
WRITES(MAD_xyz, (v, v, v), xyz, a * b + c)
WRITES(MADvsvv_xyz, (s, v, v), xyz, a * b + c)
WRITES(MADvsvs_xyz, (s, v, s), xyz, a * b + c)
WRITES(MADvsvs_yz, (s, v, s), yz, a * b + c)
WRITES(MADvsvs_zw, (s, v, s), zw, a * b + c)
WRITES(MAD_SAT, (v, v, v), xyzw, Saturate(a * b + c))
WRITES(MADvsvv_SAT, (s, v, v), xyzw, Saturate(a * b + c))
RETURNS(MADs_, (s, s, s), a * b + c)

WRITES(MAX, (v, v), xyzw, Max(a, b))
WRITES(MAXvvs, (v, s), xyzw, Max(a, b))
WRITES(MAXvsv, (s, v), xyzw, Max(a, b))
WRITES(MAXvvs_xyz, (v, s), xyz, Max(a, b))
RETURNS(MAXs_, (s, s), Max(a, b))
RETURNS(MAXs_SAT_, (s, s), Saturate(Max(a, b)))

WRITES(MIN, (v, v), xyzw, Min(a, b))
WRITES(MINvvs_SAT, (v, s), xyzw, Saturate(Min(a, b)))
RETURNS(MINs_, (s, s), Min(a, b))
RETURNS(MINs_SAT_, (s, s), Saturate(Min(a, b)))

WRITES(SLT, (v, v), xyzw, IsLess(a, b))
RETURNS(SLTs_, (s, s), IsLess(a, b))
WRITES(SGE, (v, v), xyzw, IsAtLeast(a, b))

WRITES(CMP, (v, v, v), xyzw, IfNegative(a, b, c))
WRITES(CMPvvvs, (v, v, s), xyzw, IfNegative(a, b, c))
WRITES(CMPvvss, (v, s, s), xyzw, IfNegative(a, b, c))
WRITES(CMPvsvv, (s, v, v), xyzw, IfNegative(a, b, c))
WRITES(CMP_xyz, (v, v, v), xyz, IfNegative(a, b, c))
WRITES(CMPvvss_xyz, (v, s, s), xyz, IfNegative(a, b, c))
RETURNS(CMPs_, (s, s, s), IfNegative(a, b, c))

WRITES(LRP, (v, v, v), xyzw, Blend(a, b, c))
WRITES(LRP_xyz, (v, v, v), xyz, Blend(a, b, c))
WRITES(LRPvvss, (v, s, s), xyzw, Blend(a, b, c))
WRITES(LRPvsvv, (s, v, v), xyzw, Blend(a, b, c))
WRITES(LRPvsss, (s, s, s), xyzw, Blend(a, b, c))
WRITES(LRPvsvv_xyz, (s, v, v), xyz, Blend(a, b, c))
RETURNS(LRPsvss_, (v, s, s), Blend(a, b, c))

WRITES(ABS, (v), xyzw, fabs(a))
WRITES(ABS_xyz, (v), xyz, fabs(a))
RETURNS(ABSs_, (s), fabsf(a.x))

RETURNS(POWs_, (s, s), a.x <= 0.0f ? 0.0f : fast_powf(a.x, b.x))
WRITES(POWvss, (s, s), xyzw, POWs_(a.x, b.x))
WRITES(RSQvs, (s), xyzw, rsqrtf(a.x))
RETURNS(RSQs_, (s), rsqrtf(a.x))
RETURNS(RCPs_, (s), recipf(a.x))
RETURNS(LG2s_, (s), fast_log2f(a.x))

WRITES(FLR, (v), xyzw, floor(a))
RETURNS(FLRs_, (s), floor(a))
RETURNS(FLTs_, (s), floor(a))
WRITES(FRC, (v), xyzw, Fraction(a))
RETURNS(FRCs_, (s), Fraction(a))

WRITES(DP3, (v, v), xyzw, Dot3(a, b))
WRITES(DP3_xyz, (v, v), xyz, Dot3(a, b))
WRITES(DP3_yz, (v, v), yz, Dot3(a, b))
WRITES(DP3_SAT, (v, v), xyzw, saturate(Dot3(a, b)))
WRITES(DP3vvs_SAT, (v, s), xyzw, saturate(Dot3(a, b)))
RETURNS(DP3svv_, (v, v), Dot3(a, b))
RETURNS(DP3svs_, (v, s), Dot3(a, b))
RETURNS(DP3svv_SAT_, (v, v), saturate(Dot3(a, b)))
RETURNS(DP3svs_SAT_, (v, s), saturate(Dot3(a, b)))
RETURNS(DP4svs_, (v, s), Dot3(a, b) + a.w * b.w)
RETURNS(DPHsvv_, (v, v), Dot3(a, b) + b.w)
RETURNS(DPHsvv_SAT_, (v, v), saturate(Dot3(a, b) + b.w))
WRITES(XPD, (v, v), xyz, a.yzxw * b.zxyw - a.zxyw * b.yzxw)

WRITES(MOV, (v), xyzw, a)
WRITES(MOV_xy, (v), xy, a)
WRITES(MOV_yz, (v), yz, a)
WRITES(MOV_xyz, (v), xyz, a)
WRITES(MOV_SAT, (v), xyzw, Saturate(a))
WRITES(MOV_SAT_xyz, (v), xyz, Saturate(a))
RETURNS(MOVs_, (s), a)
RETURNS(MOVs_SAT_, (s), Saturate(a))

// Texture fetches. A row gives the image's type and the read in terms of at, image and sampler.
#define FETCH_WRITES(name, Image, mask, read)                                                   \
    INLINE void name(float4* outDest, float4 at, Image image, sampler_t sampler)                \
    {                                                                                           \
        (*outDest).mask = read.mask;                                                            \
    }
#define FETCH_RETURNS(name, Coordinate, read)                                                   \
    INLINE float name(Coordinate at, __read_only image2d_t image, sampler_t sampler)            \
    {                                                                                           \
        return read;                                                                            \
    }

FETCH_WRITES(TEX_, __read_only image2d_t, xyzw, FetchFrame(image, sampler, at.xy))
FETCH_WRITES(TEX_SAT_, __read_only image2d_t, xyzw, Saturate(FetchFrame(image, sampler, at.xy)))
FETCH_WRITES(TEX_1d_, __read_only image2d_t, xyzw, FetchTable(image, sampler, at.x, kOnlyRow))
FETCH_WRITES(TEX_2d_, __read_only image2d_t, xyzw, FetchTable(image, sampler, at.x, at.y))
FETCH_WRITES(TEX_3d_, CubeTable, xyzw, FetchCube(image, sampler, at))
FETCH_WRITES(TEX_3d_xyz_, CubeTable, xyz, FetchCube(image, sampler, at))
FETCH_RETURNS(TEXs_x_, float4, FetchFrame(image, sampler, at.xy).x)
FETCH_RETURNS(TEXs_y_, float4, FetchFrame(image, sampler, at.xy).y)
FETCH_RETURNS(TEXs_z_, float4, FetchFrame(image, sampler, at.xy).z)
FETCH_RETURNS(TEXs_w_, float4, FetchFrame(image, sampler, at.xy).w)
FETCH_RETURNS(TEXs_1d_x_, float, FetchTable(image, sampler, at, kOnlyRow).x)
FETCH_RETURNS(TEXs_1d_y_, float, FetchTable(image, sampler, at, kOnlyRow).y)
FETCH_RETURNS(TEXs_1d_z_, float, FetchTable(image, sampler, at, kOnlyRow).z)
FETCH_RETURNS(TEXs_2d_x_, float4, FetchTable(image, sampler, at.x, at.y).x)
FETCH_RETURNS(TEXs_2d_y_, float4, FetchTable(image, sampler, at.x, at.y).y)
FETCH_RETURNS(TEXs_2d_z_, float4, FetchTable(image, sampler, at.x, at.y).z)
FETCH_RETURNS(TEXs_2d_w_, float4, FetchTable(image, sampler, at.x, at.y).w)

#define SWIZZLE(order) INLINE float4 order(float4 v) { return v.order; }
SWIZZLE(xxxy) SWIZZLE(xyxy) SWIZZLE(xyyy) SWIZZLE(xzxz) SWIZZLE(xzzz) SWIZZLE(xwww) SWIZZLE(xwxw)
SWIZZLE(yyzz) SWIZZLE(yzxx) SWIZZLE(yyyx) SWIZZLE(yzyz) SWIZZLE(yzww) SWIZZLE(ywww) SWIZZLE(ywyw)
SWIZZLE(zxyx) SWIZZLE(zyzy) SWIZZLE(zwzw)
SWIZZLE(wxwx) SWIZZLE(wxww) SWIZZLE(wywy) SWIZZLE(wyww) SWIZZLE(wzwz) SWIZZLE(wwzz)
