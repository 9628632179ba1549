/*
 * Makes a LUT texture either by loading a named LUT and registering it in an index, or by sharing
 * an existing LUT's table without registering it.
 */
#include "engine/composite/textures/CUlLutTexture.h"

namespace Kestrine {

uint32_t GetNaturalTextureTarget(const CUl3DLUT& lut)
{
    return lut.Is3D() ? kTextureTarget3D : kTextureTarget1D;
}

ELutKind GetLutKindOfTarget(uint32_t target)
{
    return target == kTextureTarget3D ? ELutKind::Only3D : ELutKind::Only1D;
}

CUlLutTexture::CUlLutTexture(Index& index, const CUlString& lutName, uint32_t target)
    : mLutName(lutName), mTarget(target)
{
    const bool asStored = target == kNoTextureTarget;
    LoadFromFile(lutName, false, asStored ? ELutKind::Any : GetLutKindOfTarget(target));
    if (asStored)
        mTarget = GetNaturalTextureTarget(*this);
    // Registered last because the key needs the settled target: a cube requested without one is
    // filed as its name plus "/3D".
    mRegistration.emplace(index, MakeTextureKey(lutName, mTarget), this);
}

CUlLutTexture::CUlLutTexture(const CUl3DLUT& lut) : mTarget(GetNaturalTextureTarget(lut))
{
    ShareTable(lut);
}

} // namespace Kestrine
