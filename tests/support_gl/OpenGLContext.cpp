/*
 * Creates an off-screen OpenGL context through EGL and reads its pixels back as floats. All
 * contexts share one display, which is initialised at first use and kept. The constructor chooses
 * a configuration, binds the API, makes surface and context and then makes them current; drawing
 * and ReadPixels work on whatever context is current on the calling thread.
 */
#include "tests/support_gl/OpenGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <fmt/format.h>

#include <stdexcept>

namespace Testing {

namespace {

// Call it straight after the step it checks: eglGetError reports on the latest EGL call only.
void Require(bool succeeded, const char* step)
{
    if (!succeeded)
        throw std::runtime_error(
            fmt::format("{} failed with EGL error {:#x}", step, eglGetError()));
}

/// Never terminated: that would unload the driver, which is slow to load again.
EGLDisplay Display()
{
    // Initialised once, even with several threads. If the initialiser throws, the static stays
    // unset and the next call tries again.
    static const EGLDisplay display = [] {
        const EGLDisplay made =
            eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, nullptr, nullptr);
        Require(eglInitialize(made, nullptr, nullptr), "eglInitialize");
        return made;
    }();
    return display;
}

EGLConfig ChooseConfig()
{
    // clang-format off
    constexpr EGLint kWanted[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    // clang-format on
    std::array<EGLConfig, 256> configs;
    EGLint count = 0;
    eglChooseConfig(Display(), kWanted, configs.data(), configs.size(), &count);

    // The deepest colours come first.
    for (EGLint i = 0; i < count; ++i) {
        // The sizes in kWanted are minimums, so a configuration with 10 bits per colour can match
        // and come first. Hence the check for exactly 8.
        EGLint bits = 0;
        if (eglGetConfigAttrib(Display(), configs[i], EGL_RED_SIZE, &bits) && bits == 8)
            return configs[i];
    }
    throw std::runtime_error("EGL offers no 8-bit RGBA surface");
}

} // namespace

OpenGLContext::OpenGLContext(int width, int height) : mWidth(width), mHeight(height)
{
    const EGLConfig config = ChooseConfig();
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    // Must precede eglCreateContext, which makes a context for the bound API; without this, EGL's
    // default is OpenGL ES.
    Require(eglBindAPI(EGL_OPENGL_API), "eglBindAPI");
    mSurface = eglCreatePbufferSurface(Display(), config, size);
    Require(mSurface != EGL_NO_SURFACE, "eglCreatePbufferSurface");
    mContext = eglCreateContext(Display(), config, EGL_NO_CONTEXT, nullptr);
    Require(mContext != EGL_NO_CONTEXT, "eglCreateContext");
    Require(eglMakeCurrent(Display(), mSurface, mSurface, mContext), "eglMakeCurrent");
}

OpenGLContext::~OpenGLContext()
{
    // Released first, because EGL puts off destroying a context or surface that is still current.
    eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(Display(), mContext);
    eglDestroySurface(Display(), mSurface);
}

std::vector<std::array<float, 4>> OpenGLContext::ReadPixels() const
{
    std::vector<std::array<float, 4>> pixels(size_t(mWidth) * size_t(mHeight));
    // A pixel takes 16 bytes, so OpenGL's default row alignment adds no padding and the rows fit
    // the vector exactly.
    glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

} // namespace Testing
