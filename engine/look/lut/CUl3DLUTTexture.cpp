// Handing a LUT's table to OpenGL.
#include "engine/look/lut/CUl3DLUT.h"

#include "engine/foundation/opengl/OpenGL.h"
#include "engine/settings/global/CUlGlobalSettings.h"

namespace Kestrine {
namespace {

GLint ChooseInternalFormat()
{
    // The float format needs the extension; the setting can only turn it off, and counts as on
    // when it has no value yet.
    const bool useFloat = IsOpenGLExtensionSupported("GL_ARB_texture_float") &&
                          CUlGlobalSettings::Instance().GetUserSettings().GetOrCreateBool(
                              "ColorTransforms.EnableFloatLUTs", true);
    return useFloat ? GL_RGBA16F_ARB : GL_RGBA8;
}

/// False unless the target can take the table. Sets up for a tightly packed one.
bool PrepareTransfer(const CUl3DLUT& lut, GLenum target)
{
    // A cube fits only a 3D target. Curves go into a 1D texture, or into a 2D or rectangle texture
    // as a single row.
    const bool suits = lut.Is3D() ? target == GL_TEXTURE_3D
                                  : target == GL_TEXTURE_1D || target == GL_TEXTURE_2D ||
                                        target == GL_TEXTURE_RECTANGLE_ARB;
    if (lut.GetSize() == 0 || !suits)
        return false;
    // Starts at 0 so that a query which writes nothing makes every table too large.
    GLint maxSize = 0;
    glGetIntegerv(lut.Is3D() ? GL_MAX_3D_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &maxSize);
    if (static_cast<GLint>(lut.GetSize()) > maxSize)
        return false;

    // Unpack state belongs to the context and may be left over from another upload, which would
    // make OpenGL read the table at wrong offsets. The values are not restored afterwards. The
    // unpack alignment needs no change, because a row of 16-byte texels is a multiple of every
    // alignment allowed.
    for (const GLenum parameter :
         {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS})
        glPixelStorei(parameter, 0);
    if (lut.Is3D()) {
        glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
        glPixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
    }
    return true;
}

} // namespace

bool CUl3DLUT::UploadTexture(uint32_t target) const
{
    if (!PrepareTransfer(*this, target))
        return false;
    // This decides only how the texture stores its texels; the source is described as float RGBA
    // in each call. With GL_RGBA8, values outside 0..1 are clamped.
    const GLint format = ChooseInternalFormat();
    const auto size = static_cast<GLsizei>(GetSize());
    if (Is3D())
        LoadOpenGLExtensionFunctions().glTexImage3DEXT(target, 0, format, size, size, size, 0,
                                                       GL_RGBA, GL_FLOAT, GetTable());
    else if (target == GL_TEXTURE_1D)
        glTexImage1D(target, 0, format, size, 0, GL_RGBA, GL_FLOAT, GetTable());
    else
        glTexImage2D(target, 0, format, size, 1, 0, GL_RGBA, GL_FLOAT, GetTable());
    return true;
}

void CUl3DLUT::UpdateTexture(uint32_t target) const
{
    // A refusal leaves the texture as it was, without telling the caller. The calls below keep its
    // storage and internal format, so a table of another size has to go through UploadTexture.
    if (!PrepareTransfer(*this, target))
        return;
    const auto size = static_cast<GLsizei>(GetSize());
    if (Is3D())
        LoadOpenGLExtensionFunctions().glTexSubImage3DEXT(target, 0, 0, 0, 0, size, size, size,
                                                          GL_RGBA, GL_FLOAT, GetTable());
    else if (target == GL_TEXTURE_1D)
        glTexSubImage1D(target, 0, 0, size, GL_RGBA, GL_FLOAT, GetTable());
    else
        glTexSubImage2D(target, 0, 0, 0, size, 1, GL_RGBA, GL_FLOAT, GetTable());
}

} // namespace Kestrine
