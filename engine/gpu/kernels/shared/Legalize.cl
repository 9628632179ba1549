// Makes a colour legal for a composite signal by reducing its chroma amplitude. Luma stays.
#pragma once

#include "UlGPGPUShaders.cl"

typedef struct
{
    float chromaMeasure, signalMeasure; // scale the amplitudes that drive the soft reduction
    bool clampsReduction;
    float peak, trough, maxChroma;
} SignalLimits;

// `signal` is luma and the two chroma components. `clampScale` weighs the chroma amplitude, the
// peak and the trough into the fraction of chroma taken away before the hard limits; w is added.
INLINE float4 LimitChroma(float4 signal, SignalLimits limits, float4 clampScale)
{
    const float y = signal.x;
    const float chroma = sqrtf(signal.y * signal.y + signal.z * signal.z);
    if (chroma == 0.0f)
        return signal;

    const float4 measures = RGB(limits.chromaMeasure * chroma, limits.signalMeasure * (y + chroma),
                                limits.signalMeasure - limits.signalMeasure * (y - chroma));
    const float reduction = DPHsvv_(measures, clampScale);
    const float reduced =
        chroma - chroma * (limits.clampsReduction ? saturate(reduction) : reduction);

    const float peak = MINs_(y + reduced, limits.peak);
    const float trough = MAXs_(y - reduced, limits.trough);
    const float scale = recipf(chroma) * MINs_(MINs_(y - trough, peak - y), limits.maxChroma);
    return RGB(y, signal.y * scale, signal.z * scale);
}
