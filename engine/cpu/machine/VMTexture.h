// What a texture unit of the shader machine knows of the picture or table that is bound to it.
#pragma once

#include <cstddef>
#include <cstdint>

/// Numbered as in OpenGL.
enum class VMTextureTarget : uint32_t
{
    None = 0,
    Table1D = 0x0DE0,
    Table2D = 0x0DE1, ///< Every row is a table of its own. Rows lie a power of two apart.
    Table3D = 0x806F,
    Rectangle = 0x84F5, ///< A picture, addressed in texels.
};

struct SVMTextureAxis
{
    uint32_t count;
    float size;         ///< `count` again
    float nearestLimit; ///< the largest coordinate of a nearest-texel read
    float linearLimit;  ///< the largest coordinate of an interpolating read
    ptrdiff_t step;     ///< bytes to the next texel; 0 where there is only one
    float texelStep;    ///< the same in texels, for tables
};

/// Texels are floats. All zero while nothing is bound.
struct SVMTexture
{
    const uint8_t* data; ///< texel (0, 0, 0)
    SVMTextureAxis x, y, z;
    uint32_t channels;
    VMTextureTarget target;
};
