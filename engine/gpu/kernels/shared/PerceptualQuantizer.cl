// The PQ encoding of SMPTE ST 2084, mirrored for negative light.
#pragma once

#include "UlGPGPUShaders.cl"

// 1 stands for 10,000 cd/m2. As the standard has it, black encodes to 7.3e-7 and not to 0.
INLINE float4 EncodePq(float4 light)
{
    const float m1 = 0.1593017578125f, m2 = 78.84375f;
    const float c1 = 0.8359375f, c2 = 18.8515625f, c3 = 18.6875f;
    const float4 e = Pow(fabs(light), m1);
    return SignOf(light) * Pow((e * c2 + c1) * native_recip(e * c3 + 1.0f), m2);
}
