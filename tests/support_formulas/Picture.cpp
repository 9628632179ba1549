/*
 * Builds and reads the pictures, curves and cubes that the formulas work on. Make is the base: it
 * calls a function for each pixel, row by row, and narrows the result to float, and MakeCube
 * stacks a cube's slices into one tall picture through it. At and Sample rely on that layout when
 * they read single entries and blend between them. The test inputs at the end are built the same
 * way and are repeatable for a given size and seed.
 */
#include "tests/support_formulas/Picture.h"

#include <random>

namespace Formulas {

Vec RoundToFloat(Vec v)
{
    // Volatile, because some compilers' vectorisers drop the narrowing.
    return PerChannel([&](int i) {
        const volatile float narrow = static_cast<float>(v[i]);
        return static_cast<double>(narrow);
    });
}

Picture Picture::Make(int width, int height, const std::function<Vec(int, int)>& pixel)
{
    Picture picture{width, height, 1, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.push_back(RoundToFloat(pixel(x, y)));
    return picture;
}

Picture Picture::MakeCube(int side, const std::function<Vec(int, int, int)>& entry)
{
    // Row 6 of a cube of side 4 is y = 2 in slice z = 1. Make sees a flat picture, so height and
    // depth have to be set afterwards for At to find the slices.
    Picture cube =
        Make(side, side * side, [&](int x, int row) { return entry(x, row % side, row / side); });
    cube.height = cube.depth = side;
    return cube;
}

Vec Picture::At(int x, int y, int z) const
{
    // Coordinates outside the picture are clamped to the nearest edge, so filters may read past
    // the border.
    const int row = std::clamp(z, 0, depth - 1) * height + std::clamp(y, 0, height - 1);
    return pixels.at(row * width + std::clamp(x, 0, width - 1));
}

Vec Picture::Sample(double u, double v, double w) const
{
    const Vec size(width, height, depth);
    const Vec position = PerChannel([&](int i) {
        const double margin = i == 0 || depth > 1 ? topMargin : 0;
        // Entry centres lie at half steps: with width 4, u = 0.5 gives position 1.5, midway
        // between entries 1 and 2. At u = 0 the position is -0.5, and At clamps both neighbours to
        // entry 0. The margin holds the position below the last entry, in y and z only for a cube.
        return std::min(Clamp01(Vec(u, v, w)[i]) * size[i] - 0.5, size[i] - 1 - margin);
    });
    const Vec first = PerChannel([&](int i) { return std::floor(position[i]); });
    const Vec t = position - first;
    const int x = static_cast<int>(first.x), y = static_cast<int>(first.y);
    const auto plane = [&](int z) {
        return Mix(t.y, Mix(t.x, At(x + 1, y + 1, z), At(x, y + 1, z)),
                   Mix(t.x, At(x + 1, y, z), At(x, y, z)));
    };
    const int z = static_cast<int>(first.z);
    return Mix(t.z, plane(z + 1), plane(z));
}

Picture TestPicture(int width, int height, unsigned seed)
{
    const Vec kSpecial[] = {{0, 0, 0, 1},          {1, 1, 1, 0},       {0.5, 0.5, 0.5, 1.5},
                            {1, 0, 0, 1},          {0, 1, 0, -0.5},    {0, 0, 1, 0.25},
                            {1, 0, 1, 1},          {2, 1.5, 0.25, 1},  {-0.5, -0.25, -0.125, 1},
                            {0.02, 0.03, 0.01, 1}, {0.8, 0.6, 0.5, 1}, {0.7, 0.4, 0.55, 1}};
    std::mt19937 random(seed);
    const auto noise = [&](int) { return random() / static_cast<double>(std::mt19937::max()); };

    return Picture::Make(width, height, [&](int x, int y) -> Vec {
        // The noise is drawn before the branches, so each pixel uses up the same share of the
        // random sequence whichever branch it takes.
        const Vec grain = PerChannel(noise);
        // The last row carries the special colours, shifted by the seed, if the picture is wide
        // enough to hold them and more. The rest is a ramp with lines on the left, plain noise
        // from the middle, and from three quarters on noise between -0.5 and 1.7.
        if (y == height - 1 && x < std::ssize(kSpecial) && width > std::ssize(kSpecial))
            return kSpecial[(x + seed) % std::size(kSpecial)];
        if (x >= width * 3 / 4)
            return grain * 2.2 - 0.5;
        if (x >= width / 2)
            return grain;
        const bool onLine = y == height / 3 || x == width / 5;
        const Vec ramp(0.2 + 0.02 * x, 0.6 - 0.02 * y, 0.1 + 0.01 * (x + y), 0.9 - 0.01 * x);
        return ramp + grain * (0.02 + 0.008 * y) + (onLine ? Vec(0.2, 0.15, 0.1) : Vec());
    });
}

Picture TestCurves(int rows)
{
    constexpr int kWidth = 1024;
    return Picture::Make(kWidth, rows, [](int x, int row) {
        const double t = x / (kWidth - 1.0);
        // Offset and wave differ for every channel and row, so reading the wrong one gives a
        // different value. The slope of 0.6 outweighs the sine's, at most 0.08 * 6 = 0.48, so each
        // curve rises throughout.
        return PerChannel([&](int i) {
            return 0.15 + 0.02 * i + 0.01 * row + 0.6 * t +
                   0.08 * std::sin((3 + i) * t + 1.7 * row + i);
        });
    });
}

Picture TestCube(int side)
{
    return Picture::MakeCube(side, [&](int x, int y, int z) {
        // Dividing by side - 1 puts the last entry at exactly 1, so the side must be at least 2.
        const Vec c = Vec(x, y, z) / (side - 1);
        return Vec(0.05 + 0.7 * c.x * c.x + 0.2 * c.y * c.z,
                   0.1 + 0.6 * c.y + 0.25 * c.x - 0.1 * c.z,
                   0.8 * std::sqrt(c.z + 0.1) + 0.1 * c.x * c.y, 7);
    });
}

} // namespace Formulas
