// Rec. 709 video to PQ in P3-D65 primaries, with video white at 100 cd/m2.
#include "PerceptualQuantizer.cl"

#define kVideoWhite 0.01f
#define kRec709ToP3Red RGB(0.822457f, 0.177543f, 0.0f)
#define kRec709ToP3Green RGB(0.0331932f, 0.966807f, -2e-7f)
#define kRec709ToP3Blue RGB(0.017085f, 0.0724098f, 0.910505f)

INLINE float4 DecodeRec709(float4 v)
{
    return IfNegative(v - 0.081f, v * (1.0f / 4.5f),
                      Pow((v + 0.099f) * 0.909918107f, 1.0f / 0.45f));
}

SHADER_KERNEL(Rec709toPQ, INPUTS(), PARAMETERS())
{
    const float4 c = SOURCE;
    const float4 light = DecodeRec709(fabs(c)) * (SignOf(c) * kVideoWhite);
    const float4 p3 = Transform(light, kRec709ToP3Red, kRec709ToP3Green, kRec709ToP3Blue);
    return WithAlpha(EncodePq(p3), c.w);
}
