// An OpenGL context for tests that needs neither a display nor a graphics card.
#pragma once

#include <array>
#include <vector>

namespace Testing {

/// A compatibility context, current on the calling thread for as long as the object lives. It draws
/// into an 8-bit RGBA surface with depth and stencil. Throws when it cannot be made.
class OpenGLContext
{
public:
    explicit OpenGLContext(int width = 64, int height = 64);
    ~OpenGLContext();
    OpenGLContext(const OpenGLContext&) = delete;
    OpenGLContext& operator=(const OpenGLContext&) = delete;

    /// The RGBA pixels of the bound framebuffer, at the surface's size, bottom row first.
    std::vector<std::array<float, 4>> ReadPixels() const;

private:
    int mWidth;
    int mHeight;
    void* mSurface;
    void* mContext;
};

} // namespace Testing
