/*
 * Holds the shared cap that MayUse loads; relaxed order suffices for a lone value.
 */
#include "platform/pixels/InstructionSets.h"

namespace Pixwell {

std::atomic<InstructionSet> gWidestAllowed = InstructionSet::kAvx2;

void LimitInstructionSets(InstructionSet widest)
{
    gWidestAllowed.store(widest, std::memory_order_relaxed);
}

} // namespace Pixwell
