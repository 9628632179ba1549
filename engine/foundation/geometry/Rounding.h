// Conversions to integers that are defined for every input.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

/// Toward zero. A value beyond the type gives its nearest limit, and NaN gives 0.
template <class Integer = int32_t>
constexpr Integer TruncateSaturated(double value)
{
    using Limits = std::numeric_limits<Integer>;
    if (value >= static_cast<double>(Limits::max()))
        return Limits::max();
    if (value <= static_cast<double>(Limits::min()))
        return Limits::min();
    return value == value ? static_cast<Integer>(value) : 0;
}

/// To nearest, halves upward; otherwise as TruncateSaturated.
template <class Integer = int32_t>
Integer RoundSaturated(double value)
{
    return TruncateSaturated<Integer>(std::floor(value + 0.5));
}

constexpr int32_t SaturateToInt32(int64_t value)
{
    return static_cast<int32_t>(value > INT32_MAX   ? INT32_MAX
                                : value < INT32_MIN ? INT32_MIN
                                                    : value);
}
