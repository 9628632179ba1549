/*
 * Fetches the extension entry points through EGL into one table that all callers share, and holds
 * small helpers for errors, default state and texture formats. The error and state helpers need a
 * current context; the format mapping makes no OpenGL call.
 */
#include "engine/foundation/opengl/OpenGL.h"

#include <EGL/egl.h>

namespace {

// The cast takes its type from the field, so nothing checks that the name belongs to the same
// function.
template <class Function>
void Fetch(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(eglGetProcAddress(name));
}

OpenGLFunctions FetchFunctions()
{
    // The braces set every field to null, including those that are not fetched below.
    OpenGLFunctions gl{};
    Fetch(gl.glGenQueries, "glGenQueries");
    Fetch(gl.glDeleteQueries, "glDeleteQueries");
    Fetch(gl.glGetQueryObjectuiv, "glGetQueryObjectuiv");
    Fetch(gl.glGetQueryObjectui64vEXT, "glGetQueryObjectui64vEXT");
    Fetch(gl.glActiveTextureARB, "glActiveTextureARB");
    Fetch(gl.glMultiTexCoord2iARB, "glMultiTexCoord2iARB");
    Fetch(gl.glMultiTexCoord2fARB, "glMultiTexCoord2fARB");
    Fetch(gl.glMultiTexCoord2dARB, "glMultiTexCoord2dARB");
    Fetch(gl.glTexImage3DEXT, "glTexImage3DEXT");
    Fetch(gl.glTexSubImage3DEXT, "glTexSubImage3DEXT");
    Fetch(gl.glCopyTexSubImage3DEXT, "glCopyTexSubImage3DEXT");
    Fetch(gl.glFogCoordfEXT, "glFogCoordfEXT");
    Fetch(gl.glGenBuffersARB, "glGenBuffersARB");
    Fetch(gl.glBindBufferARB, "glBindBufferARB");
    Fetch(gl.glDeleteBuffersARB, "glDeleteBuffersARB");
    Fetch(gl.glBufferDataARB, "glBufferDataARB");
    Fetch(gl.glBufferSubDataARB, "glBufferSubDataARB");
    Fetch(gl.glMapBuffer, "glMapBuffer");
    Fetch(gl.glUnmapBuffer, "glUnmapBuffer");
    Fetch(gl.glBindRenderbufferEXT, "glBindRenderbufferEXT");
    Fetch(gl.glDeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
    Fetch(gl.glGenRenderbuffersEXT, "glGenRenderbuffersEXT");
    Fetch(gl.glRenderbufferStorageEXT, "glRenderbufferStorageEXT");
    Fetch(gl.glBindFramebufferEXT, "glBindFramebufferEXT");
    Fetch(gl.glDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
    Fetch(gl.glGenFramebuffersEXT, "glGenFramebuffersEXT");
    Fetch(gl.glFramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
    Fetch(gl.glFramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
    Fetch(gl.glCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
    Fetch(gl.glGenProgramsARB, "glGenProgramsARB");
    Fetch(gl.glDeleteProgramsARB, "glDeleteProgramsARB");
    Fetch(gl.glProgramStringARB, "glProgramStringARB");
    Fetch(gl.glBindProgramARB, "glBindProgramARB");
    Fetch(gl.glProgramLocalParameter4dARB, "glProgramLocalParameter4dARB");
    Fetch(gl.glProgramLocalParameter4fARB, "glProgramLocalParameter4fARB");
    return gl;
}

} // namespace

const OpenGLFunctions& LoadOpenGLExtensionFunctions()
{
    // A local static is initialised once even when threads race here; the others wait for the
    // first to finish.
    static const OpenGLFunctions functions = FetchFunctions();
    return functions;
}

void DrainOpenGLErrors()
{
    // Between glBegin and glEnd, or once a context is lost, the errors may never end.
    constexpr int kMaxErrors = 64;
    // Each glGetError call returns and clears one error. The count is tested first, so the loop
    // makes at most 64 calls.
    for (int drained = 0; drained < kMaxErrors && glGetError() != GL_NO_ERROR;)
        ++drained;
}

void SetDefaultOpenGLState()
{
    glClearColor(0, 0, 0, 0);
    // Geometry lands between 0.5 and 1 in the depth range set next, always beyond this cleared 0,
    // so the default GL_LESS test would reject it and a greater-than test accepts it.
    glClearDepth(0.0);
    glDepthRange(0.5, 1.0);
    glFogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FOG_COORDINATE_EXT);
    glPixelZoom(1, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    // Expects colour already multiplied by alpha: 0.25 at alpha 0.5 over 0.8 gives 0.25 + 0.8 *
    // 0.5 = 0.65. Blending itself is not enabled here.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

uint32_t GetAlphaTextureFormat(uint32_t format)
{
    switch (format) {
    case GL_RGB:
        return GL_RGBA;
    case GL_RGB8:
        return GL_RGBA8;
    case GL_RGB32F_ARB:
        return GL_RGBA32F_ARB;
    case GL_RGB16F_ARB:
        return GL_RGBA16F_ARB;
    default:
        return format;
    }
}
