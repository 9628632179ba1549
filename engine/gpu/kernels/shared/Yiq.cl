// The YIQ colour model of NTSC.
#pragma once

#include "UlGPGPUShaders.cl"

#define YCoeffs RGB(0.2989f, 0.5866f, 0.1144f)
#define ICoeffs RGB(0.5959f, -0.2741f, -0.3218f)
#define QCoeffs RGB(0.2113f, -0.5227f, 0.3113f)
#define YInvCoeffs RGB(1.000162113398f, 0.956268145567f, 0.620971871091f)
#define IInvCoeffs RGB(1.000035166139f, -0.271705204519f, -0.648373780342f)
#define QInvCoeffs RGB(1.000270243429f, -1.105299613107f, 1.702164049643f)

INLINE float4 ToYiq(float4 colour) { return Transform(colour, YCoeffs, ICoeffs, QCoeffs); }
INLINE float4 FromYiq(float4 yiq) { return Transform(yiq, YInvCoeffs, IInvCoeffs, QInvCoeffs); }
