// The encoding of SMPTE ST 2084. For kernel files only.
#pragma once

#include "engine/cpu/steps/Step.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {

inline constexpr float kPqM1 = 0.1593017578125f, kPqM2 = 78.84375f;
inline constexpr float kPqC1 = 0.8359375f, kPqC2 = 18.8515625f, kPqC3 = 18.6875f;
inline constexpr auto kPqConstants = Constants(kPqM1, kPqC2, kPqC1, kPqC3, kPqM2);

/// 1 is the full scale. Negative light is mirrored, and alpha passes through.
KESTRINE_INLINE Color EncodePq(const Color& light)
{
    const Color m = PowRgb(Abs(light), kPqM1);
    const Color code = PowRgb(Mad(m, kPqC2, kPqC1) * Rcp(Mad(m, kPqC3, 1.0f)), kPqM2);
    return WithAlpha(code * Select(light, -1.0f, 1.0f), light);
}

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
