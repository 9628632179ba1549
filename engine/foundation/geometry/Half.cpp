/*
 * Converts float bits with integer arithmetic, so the result doesn't depend on the processor's
 * rounding mode. The re-biased exponent picks the path: zero, subnormal, not finite, or normal
 * with a check for overflow.
 */
#include "engine/foundation/geometry/Half.h"

namespace {

constexpr int kDroppedBits = 13;
constexpr uint32_t kImplicitOne = 1u << 23;
constexpr int kBiasDifference = 127 - 15;
constexpr int kNotFinite = 255 - kBiasDifference;
// Here the implicit one is shifted by 11 to bit 12, just enough to round up to 1. Anything smaller
// rounds to 0.
constexpr int kSmallestExponent = -10;
constexpr uint32_t kInfinity = 0x7C00;

uint32_t RoundMantissa(uint32_t mantissa)
{
    return (mantissa + (1u << (kDroppedBits - 1))) >> kDroppedBits;
}

} // namespace

uint16_t FloatToHalf(uint32_t bits)
{
    const uint32_t sign = bits >> 16 & 0x8000;
    const int exponent = static_cast<int>(bits >> 23 & 0xFF) - kBiasDifference;
    const uint32_t mantissa = bits & (kImplicitOne - 1);

    if (exponent < kSmallestExponent)
        return 0;
    if (exponent <= 0)
        return sign | RoundMantissa((mantissa | kImplicitOne) >> (1 - exponent));
    if (exponent == kNotFinite)
        return sign | kInfinity | mantissa >> kDroppedBits;

    // A mantissa that rounds up to 2 carries into the exponent.
    const uint32_t magnitude = (exponent << 10) + RoundMantissa(mantissa);
    // 65520 has exponent 30 and a mantissa that rounds to 1024, giving 30 * 1024 + 1024 = 0x7C00,
    // so it overflows.
    if (magnitude < kInfinity)
        return sign | magnitude;
    RaiseFloatOverflow();
    return sign | kInfinity;
}

void RaiseFloatOverflow()
{
    // Volatile keeps the multiplications at run time. The second squaring, of 1e20, already
    // exceeds a float.
    volatile float value = 1e10f;
    for (int i = 0; i < 10; ++i)
        value = value * value;
}
