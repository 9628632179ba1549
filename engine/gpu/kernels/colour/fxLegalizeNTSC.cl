// Limits the chroma to what an NTSC composite signal can carry.
#include "Legalize.cl"
#include "Yiq.cl"

SHADER_KERNEL(fxLegalizeNTSC, INPUTS(), PARAMETERS(clampScale))
{
    const SignalLimits limits = {.chromaMeasure = 1.2619f, .signalMeasure = 0.5578953f,
                                 .clampsReduction = true,
                                 .peak = 0.999f, .trough = -0.297f, .maxChroma = 0.538f};
    const float4 c = SOURCE;
    const float4 legal = LimitChroma(ToYiq(Saturate(c)), limits, clampScale);
    return WithAlpha(Max(FromYiq(legal), 0.0f), c.w);
}
