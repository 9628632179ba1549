// Where a row crosses a piece of a contour's feather band. The device's fill kernel reads the same
// layout.
#pragma once

#include <cstdint>

namespace Kestrine {

struct SCrossing
{
    float x;
    float z; ///< the ramp: 1 on the inner outline, 0 on the outer
    float exponent;
    float weight;
    int32_t inner; ///< 1 for a crossing of the inner outline
};

struct SIntersection
{
    SCrossing left;
    SCrossing right;
};

static_assert(sizeof(SIntersection) == 40);

} // namespace Kestrine
