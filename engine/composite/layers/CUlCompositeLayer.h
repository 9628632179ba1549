// What a layer of a grading operator holds in both renderers: its definition, built from the
// shader's template, and the LUT textures of its units. Each renderer adds how its passes run.
#pragma once

#include "engine/composite/layers/TemplateCache.h"
#include "engine/foundation/object/CUlSharedObject.h"

#include <array>

namespace Kestrine {

template <class Texture>
class CUlCompositeLayer
{
public:
    using TextureType = Texture;
    static constexpr uint32_t kTextureSlots = CUlSimpleTemplateParser::kMaxTextureUnit;

    explicit CUlCompositeLayer(SLayerDefinition definition) : mDefinition(std::move(definition)) {}

    bool IsGroupBegin() const { return mDefinition.shaderName.EqualsNoCase("__GroupBegin"); }
    bool IsGroupEnd() const { return mDefinition.shaderName.EqualsNoCase("__GroupEnd"); }
    /// The texture of a unit counted from 1; null when it has none.
    Texture* GetTexture(uint32_t unit) const
    {
        return unit >= 1 && unit <= kTextureSlots ? mTextures[unit - 1].Get() : nullptr;
    }

    SLayerDefinition mDefinition;
    /// Slot i holds the texture of unit i + 1.
    std::array<CUlSharedRef<Texture>, kTextureSlots> mTextures;
};

} // namespace Kestrine
