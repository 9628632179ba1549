// Runs a check once for each instruction set the processor has, the row code limited to it, and
// once more for the plain loops.
#pragma once

#include "platform/pixels/InstructionSets.h"

#include <gtest/gtest.h>

namespace Testing {

template <class Check>
void ForEachRoad(Check check)
{
    using Pixwell::InstructionSet;
    struct Lift
    {
        ~Lift() { Pixwell::LimitInstructionSets(InstructionSet::kAvx2); }
    } lift;
    for (const auto set : {InstructionSet::kPlain, InstructionSet::kSsse3, InstructionSet::kSse41,
                           InstructionSet::kAvx2}) {
        if (!Pixwell::ProcessorHas(set))
            continue;
        Pixwell::LimitInstructionSets(set);
        SCOPED_TRACE(testing::Message() << "road " << static_cast<int>(set));
        check();
    }
}

} // namespace Testing
