// The rounding direction of this thread's vector unit. Switch it around a call to a kernel, never
// inside one: the compiler moves arithmetic across the switch.
#pragma once

#include <cstdint>

namespace Kestrine {

/// Rounds toward minus infinity from now on. Gives the control word to go back to.
uint32_t StartRoundingDown();
void RestoreRounding(uint32_t controlWord);

} // namespace Kestrine
