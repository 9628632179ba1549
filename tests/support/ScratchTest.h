// A test of a table of cases whose every case makes its files in a folder of its own.
#pragma once

#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

namespace Testing {

/// Each case of `Case` gets a fresh scratch folder, removed when the case ends.
template <class Case>
class ScratchTest : public testing::TestWithParam<Case>
{
protected:
    const ScratchFolder mFolder;
};

} // namespace Testing
