// A frame or a lookup table in double precision, read as a GPU's samplers read it.
#pragma once

#include "tests/support_formulas/Vec.h"

#include <functional>
#include <vector>

namespace Formulas {

struct Picture
{
    int width = 0, height = 0, depth = 1;
    std::vector<Vec> pixels; ///< x runs fastest, then y

    /// How far short of the last entry `Sample` stops along a row or in a cube; 0.01 on the CPU.
    double topMargin = 0;

    /// Values are rounded to single precision, so that the code under test gets the same ones.
    static Picture Make(int width, int height, const std::function<Vec(int x, int y)>& pixel);
    static Picture MakeCube(int side, const std::function<Vec(int x, int y, int z)>& entry);

    /// Beyond the edges the border repeats.
    Vec At(int x, int y, int z = 0) const;

    /// Linear interpolation at normalised coordinates; entry i has its centre at (i + 0.5) / size.
    Vec Sample(double u, double v, double w = 0.5) const;
};

/// The nearest values that single precision holds.
Vec RoundToFloat(Vec v);

/// A coloured, asymmetric frame with smooth areas, noise, thin lines, exact 0 and 1, greys, and
/// values outside 0..1, alpha included. Another seed gives another picture.
Picture TestPicture(int width, int height, unsigned seed);

/// A table 1024 wide whose rows and components are all different smooth curves within 0..1.
Picture TestCurves(int rows);

/// A 3D table in which every output depends on all three axes.
Picture TestCube(int side);

} // namespace Formulas
