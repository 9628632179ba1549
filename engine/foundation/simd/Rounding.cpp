#include "engine/foundation/simd/Rounding.h"

#include <xmmintrin.h>

namespace Kestrine {

uint32_t StartRoundingDown()
{
    const uint32_t controlWord = _mm_getcsr();
    _mm_setcsr((controlWord & ~_MM_ROUND_MASK) | _MM_ROUND_DOWN);
    return controlWord;
}

void RestoreRounding(uint32_t controlWord)
{
    _mm_setcsr(controlWord);
}

} // namespace Kestrine
