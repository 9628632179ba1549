// Cohen-Sutherland clipping of a segment between whole-number points.
#pragma once

#include "engine/foundation/geometry/CUlRect.h"

/// Moves the ends into the box, whose four limits are inclusive. False when nothing is left.
bool ClipLine(CUlPoint& first, CUlPoint& second, int32_t xMin, int32_t yMin, int32_t xMax,
              int32_t yMax);
