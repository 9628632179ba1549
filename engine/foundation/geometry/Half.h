// Conversion to 16-bit floats.
#pragma once

#include <cstdint>

/// The bits of a float to those of a half. Ties round away from zero, unlike the processor's
/// conversion; a value too small for a half gives positive zero whatever its sign.
uint16_t FloatToHalf(uint32_t bits);

/// Sets the processor's floating-point overflow flag.
void RaiseFloatOverflow();
