// The vector instructions that the row code may use: those of the processor, which a test may
// narrow so that each narrower road runs too.
#pragma once

#include <atomic>

namespace Pixwell {

/// Each set includes the ones before it.
enum class InstructionSet
{
    kPlain,
    kSsse3,
    kSse41,
    kAvx2
};

/// One for the whole library, which the row code in headers shares with the rest.
extern std::atomic<InstructionSet> gWidestAllowed;

/// For tests only: the row code uses no set wider than `widest` from now on.
void LimitInstructionSets(InstructionSet widest);

inline bool ProcessorHas(InstructionSet set)
{
    switch (set) {
    case InstructionSet::kPlain:
        return true;
    case InstructionSet::kSsse3:
        return __builtin_cpu_supports("ssse3");
    case InstructionSet::kSse41:
        return __builtin_cpu_supports("sse4.1");
    case InstructionSet::kAvx2:
        return __builtin_cpu_supports("avx2");
    }
    return false;
}

/// Called with a constant, this is a load and a compare besides the processor's own test.
__attribute__((always_inline)) inline bool MayUse(InstructionSet set)
{
    return set <= gWidestAllowed.load(std::memory_order_relaxed) && ProcessorHas(set);
}

} // namespace Pixwell
