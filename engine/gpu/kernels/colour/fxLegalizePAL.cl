// Limits the chroma to what a PAL composite signal can carry.
#include "Legalize.cl"

// Not quite the published YUV matrix and its inverse; existing looks were made with these values.
#define YCoeffs RGB(0.299f, 0.587f, 0.114f)
#define UCoeffs RGB(-0.147f, -0.289f, 0.436f)
#define VCoeffs RGB(0.615f, -0.5151f, -0.1f)
#define YInvCoeffs RGB(1.0f, 0.000039457f, 1.139827967f)
#define UInvCoeffs RGB(1.0f, -0.39461016f, -0.580500316f)
#define VInvCoeffs RGB(1.0f, 2.031999684f, 0.000481376f)

SHADER_KERNEL(fxLegalizePAL, INPUTS(), PARAMETERS(clampScale))
{
    const SignalLimits limits = {.chromaMeasure = 1.3264874579f, .signalMeasure = 0.5701676863f,
                                 .clampsReduction = false,
                                 .peak = 1.079f, .trough = -0.214f, .maxChroma = 1.079f};
    const float4 c = SOURCE;
    const float4 yuv = Transform(Saturate(c), YCoeffs, UCoeffs, VCoeffs);
    const float4 legal = LimitChroma(yuv, limits, clampScale);
    return WithAlpha(Max(Transform(legal, YInvCoeffs, UInvCoeffs, VInvCoeffs), 0.0f), c.w);
}
