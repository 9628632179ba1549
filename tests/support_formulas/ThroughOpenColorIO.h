// Pictures through OpenColorIO, the outside reference for LUTs and CDLs. Whoever includes this
// links that library.
#pragma once

#include "tests/support_formulas/Picture.h"

#include <OpenColorIO/OpenColorIO.h>

namespace OCIO = OCIO_NAMESPACE;

namespace Formulas {

inline Picture ThroughOpenColorIO(const Picture& source, const OCIO::ConstTransformRcPtr& transform)
{
    const auto processor =
        OCIO::Config::CreateRaw()->getProcessor(transform)->getOptimizedCPUProcessor(
            OCIO::OPTIMIZATION_NONE);
    return Picture::Make(source.width, source.height, [&](int x, int y) {
        const Vec pixel = source.At(x, y);
        // applyRGB overwrites these three floats in place, so alpha is carried past the transform
        // unchanged.
        float c[3] = {float(pixel.x), float(pixel.y), float(pixel.z)};
        processor->applyRGB(c);
        return Vec(c[0], c[1], c[2], pixel.w);
    });
}

inline OCIO::ConstTransformRcPtr ToTrilinearTransform(const Picture& cube)
{
    // The width stands for all three sides, so the cube must have equal ones.
    const int side = cube.width;
    const auto lut = OCIO::Lut3DTransform::Create(side);
    lut->setInterpolation(OCIO::INTERP_LINEAR);
    for (int i = 0; i < side * side * side; ++i) {
        // Red runs fastest, then green, then blue. With side 4, i = 27 gives r = 3, g = 2, b = 1,
        // and 3 + 2 * 4 + 1 * 16 is 27 again.
        const int r = i % side, g = i / side % side, b = i / (side * side);
        const Vec entry = cube.At(r, g, b);
        lut->setValue(r, g, b, float(entry.x), float(entry.y), float(entry.z));
    }
    return lut;
}

/// A test picture with all its values between the two.
inline Picture PictureWithin(double low, double high)
{
    const Picture wide = TestPicture(37, 19, 4);
    // The clamp comes first because a test picture leaves 0..1 in places; Mix then takes 0 to
    // `low` and 1 to `high`, alpha included.
    return Picture::Make(37, 19,
                         [&](int x, int y) { return Mix(Clamp01(wide.At(x, y)), high, low); });
}

} // namespace Formulas
