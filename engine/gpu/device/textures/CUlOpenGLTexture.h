// A LUT as an OpenGL texture. It is made, used and released while its context is current.
#pragma once

#include "engine/composite/textures/CUlLutTexture.h"

namespace Kestrine {

class CUlOpenGLTexture final : public CUlSharedObject
{
public:
    using Index = CUlIndex<CUlOpenGLTexture>;

    /// Loads the named LUT, with a chained texture for its sub-LUT. It stays in `index` while it
    /// lives, also when that has failed.
    CUlOpenGLTexture(Index& index, const CUlString& lutName, uint32_t target);
    /// Uploads the main table only.
    explicit CUlOpenGLTexture(const CUl3DLUT& lut);
    ~CUlOpenGLTexture() override { DeleteTexture(); }

    CUlOpenGLTexture(const CUlOpenGLTexture&) = delete;
    CUlOpenGLTexture& operator=(const CUlOpenGLTexture&) = delete;

    const CUlString& GetLutName() const { return mLutName; }
    /// OpenGL's name for it; 0 if it could not be made.
    uint32_t GetTexture() const { return mTexture; }
    uint32_t GetTarget() const { return mTarget; }
    /// Three for each entry.
    uint32_t GetComponentCount() const { return mComponentCount; }
    /// input * scale + offset is the coordinate in the first table that a colour goes through.
    const CUl3DLUT::Rgba& GetScale() const { return mScale; }
    const CUl3DLUT::Rgba& GetOffset() const { return mOffset; }
    /// Null if there is none.
    const CUlOpenGLTexture* GetChainedTexture() const { return mChained.Get(); }

private:
    void Create(const CUl3DLUT& lut, bool withSubLut);
    void DeleteTexture();

    CUlString mLutName;
    uint32_t mTexture = 0;
    uint32_t mComponentCount = 0;
    uint32_t mTarget;
    CUl3DLUT::Rgba mScale{1, 1, 1, 1};
    CUl3DLUT::Rgba mOffset{};
    CUlSharedRef<CUlOpenGLTexture> mChained;
    std::optional<TextureRegistration<CUlOpenGLTexture>> mRegistration;
};

/// A texture with the OpenGL wrap modes and the filter by which it is to be sampled.
struct GLTextureBinding
{
    const CUlOpenGLTexture* texture;
    uint32_t wrapS, wrapT, wrapR;
    uint32_t filter;
};

/// A chained texture takes `firstUnit`, and the main one the next. Leaves unit 0 active.
void ApplyToUnits(const GLTextureBinding& binding, uint32_t firstUnit);

} // namespace Kestrine
