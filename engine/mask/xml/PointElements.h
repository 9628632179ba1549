// The value elements of a mask point, in the order they are written.
#pragma once

#include "engine/mask/model/CPointPair.h"

namespace Kestrine {

struct SPointElement
{
    /// Positions and tangents take the track named and the one after it.
    bool IsPair() const { return track < CPointPair::kFalloffWeight; }

    const char* name;
    CPointPair::ETrack track;
};

inline constexpr SPointElement kPointElements[] = {
    {"inner", CPointPair::kInner},
    {"innerprevtangent", CPointPair::kInnerPrevious},
    {"innernexttangent", CPointPair::kInnerNext},
    {"falloffexponent", CPointPair::kFalloffExponent},
    {"falloffweight", CPointPair::kFalloffWeight},
    {"detached", CPointPair::kDetached},
    {"outer", CPointPair::kOuter},
    {"outerprevtangent", CPointPair::kOuterPrevious},
    {"outernexttangent", CPointPair::kOuterNext},
    {"spline", CPointPair::kSpline},
    {"smooth", CPointPair::kSmooth},
};

} // namespace Kestrine
