// A LUT that the layers of a renderer sample and share by reference count. Code that serves both
// renderers holds textures as this class; each renderer makes its own kind.
#pragma once

#include "engine/composite/textures/TextureKey.h"
#include "engine/foundation/object/CUlSharedObject.h"
#include "engine/look/lut/CUl3DLUT.h"

#include <optional>

namespace Kestrine {

/// kTextureTarget3D for a cube, else kTextureTarget1D.
uint32_t GetNaturalTextureTarget(const CUl3DLUT& lut);

/// The tables that a texture of this target can be made from.
ELutKind GetLutKindOfTarget(uint32_t target);

class CUlLutTexture : public CUl3DLUT, public CUlSharedObject
{
public:
    /// By MakeTextureKey. It holds no references, and one renderer's kind of texture only.
    using Index = CUlIndex<CUlLutTexture>;

    /// Loads the named LUT and stays in `index` while it lives. kNoTextureTarget takes the LUT as
    /// it is stored. If nothing loads the size is 0, and the maker should release the texture.
    CUlLutTexture(Index& index, const CUlString& lutName, uint32_t target);
    /// Shares the tables of `lut`, which need not outlive the texture. It is in no index.
    explicit CUlLutTexture(const CUl3DLUT& lut);

    CUlLutTexture(const CUlLutTexture&) = delete;
    CUlLutTexture& operator=(const CUlLutTexture&) = delete;

    /// The name that it was asked for by; empty if it was made from a LUT object.
    const CUlString& GetLutName() const { return mLutName; }
    uint32_t GetTarget() const { return mTarget; }
    /// The LUT whose texture scale and offset apply to the input: the shaper, if there is one.
    const CUl3DLUT& GetScaleSource() const { return GetSubLut() ? *GetSubLut() : *this; }

private:
    CUlString mLutName;
    uint32_t mTarget;
    std::optional<TextureRegistration<CUlLutTexture>> mRegistration;
};

} // namespace Kestrine
