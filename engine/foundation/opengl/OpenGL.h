// What the engine's OpenGL users share: the extension entry points, the test for an extension and
// the default state. OpenGL calls act on the calling thread's current context.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

class CUlLog;

/// The extension entry points. One that is not null may still be unsupported by the context.
struct OpenGLFunctions
{
    PFNGLGENQUERIESPROC glGenQueries;
    PFNGLDELETEQUERIESPROC glDeleteQueries;
    PFNGLGETQUERYOBJECTUIVPROC glGetQueryObjectuiv;
    PFNGLGETQUERYOBJECTUI64VEXTPROC glGetQueryObjectui64vEXT;
    PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
    PFNGLMULTITEXCOORD2IARBPROC glMultiTexCoord2iARB;
    PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB;
    PFNGLMULTITEXCOORD2DARBPROC glMultiTexCoord2dARB;
    PFNGLTEXIMAGE3DEXTPROC glTexImage3DEXT;
    PFNGLTEXSUBIMAGE3DEXTPROC glTexSubImage3DEXT;
    PFNGLCOPYTEXSUBIMAGE3DEXTPROC glCopyTexSubImage3DEXT;
    PFNGLFOGCOORDFEXTPROC glFogCoordfEXT;
    PFNGLGENBUFFERSARBPROC glGenBuffersARB;
    PFNGLBINDBUFFERARBPROC glBindBufferARB;
    PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB;
    PFNGLBUFFERDATAARBPROC glBufferDataARB;
    PFNGLBUFFERSUBDATAARBPROC glBufferSubDataARB;
    PFNGLMAPBUFFERPROC glMapBuffer;
    PFNGLUNMAPBUFFERPROC glUnmapBuffer;
    PFNGLBINDRENDERBUFFEREXTPROC glBindRenderbufferEXT;
    PFNGLDELETERENDERBUFFERSEXTPROC glDeleteRenderbuffersEXT;
    PFNGLGENRENDERBUFFERSEXTPROC glGenRenderbuffersEXT;
    PFNGLRENDERBUFFERSTORAGEEXTPROC glRenderbufferStorageEXT;
    PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebufferEXT;
    PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffersEXT;
    PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffersEXT;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC glFramebufferTexture2DEXT;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC glFramebufferRenderbufferEXT;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatusEXT;
    PFNGLGENPROGRAMSARBPROC glGenProgramsARB;
    PFNGLDELETEPROGRAMSARBPROC glDeleteProgramsARB;
    PFNGLPROGRAMSTRINGARBPROC glProgramStringARB;
    PFNGLBINDPROGRAMARBPROC glBindProgramARB;
    PFNGLPROGRAMLOCALPARAMETER4DARBPROC glProgramLocalParameter4dARB;
    PFNGLPROGRAMLOCALPARAMETER4FARBPROC glProgramLocalParameter4fARB;

    // Video output and swap control need a WGL window. EGL has none, so these stay null.
    PFNGLPRESENTFRAMEKEYEDNVPROC glPresentFrameKeyedNV;
    PFNGLPRESENTFRAMEDUALFILLNVPROC glPresentFrameDualFillNV;
    PFNGLGETVIDEOUI64VNVPROC glGetVideoui64vNV;
    int (*wglSwapIntervalEXT)(int interval);
    int (*wglEnumerateVideoDevicesNV)(void* deviceContext, void** devices);
    int (*wglBindVideoDeviceNV)(void* deviceContext, unsigned slot, void* device,
                                const int* attributes);
};

/// The entry points, which are the same for every context. The first call fetches them.
const OpenGLFunctions& LoadOpenGLExtensionFunctions();

/// Answered once for each name. False, and not remembered, while there has never been a context.
bool IsOpenGLExtensionSupported(const char* name);
/// Lists the extensions that were asked for, if any, with their answers.
void LogOpenGLExtensions(CUlLog& log);

void DrainOpenGLErrors();
/// Leaves the projection matrix current.
void SetDefaultOpenGLState();
/// The four-channel form of a three-channel texture format; any other format as it is.
uint32_t GetAlphaTextureFormat(uint32_t format);
