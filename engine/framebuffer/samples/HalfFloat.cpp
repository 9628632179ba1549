/*
 * Converts single floats to halves and back. Encoding adds the rounded mantissa to a table entry
 * chosen by the float's sign and exponent, and leaves the ranges marked 0 to FloatToHalf; decoding
 * is plain bit arithmetic with cases for the lowest and highest exponents.
 */
#include "engine/framebuffer/samples/HalfFloat.h"

#include "engine/foundation/geometry/Half.h"

#include <array>
#include <bit>

namespace {

constexpr uint32_t kFloatMantissaBits = 23;
constexpr uint32_t kHalfMantissaBits = 10;
constexpr uint32_t kDroppedBits = kFloatMantissaBits - kHalfMantissaBits;
constexpr uint32_t kBiasDifference = 127 - 15;
constexpr uint32_t kHalfSign = 0x8000;

/// A half's sign and exponent by a float's. 0 where rounding might leave the normal halves.
constexpr std::array<uint16_t, 512> kHalfBase = [] {
    // Exponent 30 still belongs to normal halves, but rounding up there can carry into infinity.
    constexpr uint32_t kLastSafeExponent = 29;
    std::array<uint16_t, 512> table{};
    for (uint32_t exponent = 1; exponent <= kLastSafeExponent; ++exponent) {
        const uint32_t base = exponent << kHalfMantissaBits;
        table[exponent + kBiasDifference] = static_cast<uint16_t>(base);
        table[exponent + kBiasDifference + 256] = static_cast<uint16_t>(base | kHalfSign);
    }
    return table;
}();

} // namespace

uint16_t FloatToHalfByTable(float value)
{
    // Catches both zeros, so -0 is stored as 0.
    if (value == 0.0f)
        return 0;
    const auto bits = std::bit_cast<uint32_t>(value);
    const uint16_t base = kHalfBase[bits >> kFloatMantissaBits];
    if (base == 0)
        return FloatToHalf(bits);
    const uint32_t mantissa = bits & ((1u << kFloatMantissaBits) - 1);
    // A carry out of the mantissa raises the exponent: for the float just below 2 it adds 0x400 to
    // 0x3C00, giving 0x4000, which is 2.
    return static_cast<uint16_t>(base + ((mantissa + (1u << (kDroppedBits - 1))) >> kDroppedBits));
}

float HalfToFloat(uint16_t half)
{
    const uint32_t magnitude = half & ~kHalfSign;
    const uint32_t exponent = half & kHalfExponentMask;
    // Right as it stands for normal halves; infinities and NaNs need the bias difference a second
    // time to reach exponent 255.
    uint32_t bits = (magnitude << kDroppedBits) + (kBiasDifference << kFloatMantissaBits);
    if (exponent == 0)
        bits = std::bit_cast<uint32_t>(static_cast<float>(magnitude) * 0x1p-24f);
    else if (exponent == kHalfExponentMask)
        bits += kBiasDifference << kFloatMantissaBits;
    return std::bit_cast<float>(bits | (half & kHalfSign) << 16);
}
