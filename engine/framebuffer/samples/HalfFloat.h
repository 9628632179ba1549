// The conversions between floats and 16-bit floats that the frame buffers use.
#pragma once

#include <cstdint>

constexpr uint16_t kHalfOne = 0x3C00;
constexpr uint16_t kHalfExponentMask = 0x7C00;

/// Rounds halves away from zero. Negative zero, and whatever rounds to it, gives positive zero.
uint16_t FloatToHalfByTable(float value);

/// Exact, also for infinities and the payloads of NaNs.
float HalfToFloat(uint16_t half);
