/*
 * Builds the keys that file LUT textures by name and shape, so one LUT held as 1D and as 3D gets
 * two entries.
 */
#include "engine/composite/textures/TextureKey.h"

namespace Kestrine {

const char* GetTextureTargetSuffix(uint32_t target)
{
    switch (target) {
    case kTextureTarget1D:
        return "/1D";
    case kTextureTarget2D:
        return "/2D";
    case kTextureTarget3D:
        return "/3D";
    case kTextureTargetRectangle:
        return "/RECT";
    default:
        return nullptr;
    }
}

CUlString MakeTextureKey(const CUlString& lutName, uint32_t target)
{
    CUlString key = lutName;
    // Without a suffix, as for kNoTextureTarget, the key is the bare name.
    if (const char* suffix = GetTextureTargetSuffix(target))
        key += suffix;
    return key;
}

} // namespace Kestrine
