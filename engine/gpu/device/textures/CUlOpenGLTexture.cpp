/*
 * Turns a LUT into an OpenGL texture, with a second one chained to it for a sub-LUT, and binds the
 * pair to neighbouring texture units. Both constructors go through Create, which ends with either
 * a filled texture or the name 0. The scale and offset that the main texture keeps belong to the
 * sub-LUT where there is one, because a colour goes through that table first.
 */
#include "engine/gpu/device/textures/CUlOpenGLTexture.h"

#include "engine/foundation/opengl/OpenGL.h"

namespace Kestrine {
namespace {

constexpr uint32_t kComponentsPerEntry = 3;

void SelectUnit(uint32_t unit)
{
    LoadOpenGLExtensionFunctions().glActiveTextureARB(GL_TEXTURE0 + unit);
}

void BindToUnit(const CUlOpenGLTexture& texture, const GLTextureBinding& binding, uint32_t unit)
{
    const GLenum target = texture.GetTarget();
    SelectUnit(unit);
    glBindTexture(target, texture.GetTexture());
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, binding.filter);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, binding.filter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, binding.wrapS);
    // The wrap modes follow the dimensions: a 1D texture has only S, and R exists for 3D alone.
    if (target != GL_TEXTURE_1D)
        glTexParameteri(target, GL_TEXTURE_WRAP_T, binding.wrapT);
    if (target == GL_TEXTURE_3D)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, binding.wrapR);
}

} // namespace

CUlOpenGLTexture::CUlOpenGLTexture(Index& index, const CUlString& lutName, uint32_t target)
    : mLutName(lutName), mTarget(target)
{
    mRegistration.emplace(index, MakeTextureKey(lutName, target), this);
    const bool needsPowerOfTwo = !IsOpenGLExtensionSupported("GL_ARB_texture_non_power_of_two");
    if (CUl3DLUT lut; lut.LoadFromFile(lutName, needsPowerOfTwo, GetLutKindOfTarget(target)))
        Create(lut, true);
}

CUlOpenGLTexture::CUlOpenGLTexture(const CUl3DLUT& lut) : mTarget(GetNaturalTextureTarget(lut))
{
    Create(lut, false);
}

void CUlOpenGLTexture::Create(const CUl3DLUT& lut, bool withSubLut)
{
    glGenTextures(1, &mTexture);
    if (mTexture == 0)
        return;
    glBindTexture(mTarget, mTexture);
    mComponentCount = kComponentsPerEntry * lut.GetEntryCount();
    if (!lut.UploadTexture(mTarget))
        return DeleteTexture();

    const CUl3DLUT* subLut = lut.GetSubLut();
    if (subLut && withSubLut) {
        // This constructor passes false for `withSubLut`, so a chain is never longer than two
        // textures.
        auto chained = MakeSharedRef<CUlOpenGLTexture>(*subLut);
        if (chained->GetTexture() == 0)
            return DeleteTexture();
        mChained = std::move(chained);
    }
    const CUl3DLUT& first = subLut ? *subLut : lut;
    mScale = first.GetTextureScale();
    mOffset = first.GetTextureOffset();
}

void CUlOpenGLTexture::DeleteTexture()
{
    if (mTexture != 0)
        glDeleteTextures(1, &mTexture);
    // Zero marks the failure for callers, and lets the destructor call this again after Create has
    // given up.
    mTexture = 0;
}

void ApplyToUnits(const GLTextureBinding& binding, uint32_t firstUnit)
{
    // With `firstUnit` 1, a chained texture gets unit 1 and the main one unit 2; without a chained
    // one the main texture gets unit 1.
    uint32_t unit = firstUnit;
    if (const CUlOpenGLTexture* chained = binding.texture->GetChainedTexture())
        BindToUnit(*chained, binding, unit++);
    BindToUnit(*binding.texture, binding, unit);
    SelectUnit(0);
}

} // namespace Kestrine
