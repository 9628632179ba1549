// How LUT textures are named, and how a named one stays in its engine's index while it lives.
#pragma once

#include "engine/foundation/containers/CUlIndex.h"
#include "engine/foundation/text/CUlString.h"

#include <cstdint>

namespace Kestrine {

/// Every renderer calls the shapes of textures by their OpenGL targets.
constexpr uint32_t kNoTextureTarget = 0;
constexpr uint32_t kTextureTarget1D = 0x0DE0;
constexpr uint32_t kTextureTarget2D = 0x0DE1;
constexpr uint32_t kTextureTarget3D = 0x806F;
constexpr uint32_t kTextureTargetRectangle = 0x84F5;

/// Null for a target that has none.
const char* GetTextureTargetSuffix(uint32_t target);

/// The LUT's name followed by the target's suffix.
CUlString MakeTextureKey(const CUlString& lutName, uint32_t target);

/// Keeps a texture in an index, which must outlive it. No lock is taken: the textures of an engine
/// are made and released on the thread that renders with it.
template <class Texture>
class TextureRegistration
{
public:
    TextureRegistration(CUlIndex<Texture>& index, CUlString key, Texture* texture)
        : mIndex(index), mKey(std::move(key)), mTexture(texture)
    {
        mIndex.Set(mKey, mTexture);
    }

    /// A later texture may have taken over the key; its entry stays.
    ~TextureRegistration()
    {
        if (mIndex.Find(mKey) == mTexture)
            mIndex.Set(mKey, nullptr);
    }

    TextureRegistration(const TextureRegistration&) = delete;
    TextureRegistration& operator=(const TextureRegistration&) = delete;

private:
    CUlIndex<Texture>& mIndex;
    CUlString mKey;
    Texture* mTexture;
};

} // namespace Kestrine
