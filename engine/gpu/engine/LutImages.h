// A LUT texture's tables as the images of the kernel that samples them, for the LUT operator and
// for layers of LUTs alike.
#pragma once

#include "engine/gpu/device/textures/DIdARAvivivi.h"
#include "engine/gpu/device/textures/KernelImages.h"

namespace Kestrine {

/// A cube by its target: a texture made as a table stays one.
inline bool IsCube(const CUlLutTexture& texture)
{
    return texture.GetTarget() == kTextureTarget3D;
}

/// The step that samples the texture, and its tables bound in that step's module: the shaper and
/// the cube of a cube with a shaper, else the one table.
struct SBoundLut
{
    CUlString step;
    TableImage a, b;
};

/// Puts the tables on the device first. False when they cannot be had or bound.
bool BindLut(const HX::DevicePtr& device, DIdARAvivivi& texture, SBoundLut& bound);

} // namespace Kestrine
