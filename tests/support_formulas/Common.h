// What the formulas are written with.
#pragma once

#include "tests/support_formulas/Formulas.h"

namespace Formulas {

/// The pixel being computed, with everything its formula may read.
struct Pixel
{
    const Inputs& inputs;
    int x, y;

    Vec Source(int dx = 0, int dy = 0) const { return inputs.source.At(x + dx, y + dy); }
    Vec Second(int dx = 0, int dy = 0) const { return inputs.second.At(x + dx, y + dy); }
    bool Flag(int index) const { return inputs.flags.at(index) != 0; }
    Vec operator[](const std::string& parameter) const { return inputs.parameters.at(parameter); }

    /// The colour with the source's alpha.
    Vec Keep(Vec colour) const { return WithAlpha(colour, Source().w); }

    /// The table's four curves at the input t.
    Vec Curves(double t, double row) const;
    /// Each component of t through the curve of the same component.
    Vec ChannelCurves(Vec t, double row) const;
    /// The weights "w1" to "wN".
    std::vector<Vec> Weights(int count) const;
};

using FormulaTable = std::map<std::string_view, Vec (*)(const Pixel&)>;

FormulaTable ColourFormulas();
FormulaTable GradingFormulas();
FormulaTable SecondaryFormulas();
FormulaTable FilterFormulas();
FormulaTable EffectFormulas();
FormulaTable CpuOnlyFormulas();

constexpr double kTiny = 1e-10;
inline const Vec kRec601Luma(0.299, 0.587, 0.114);
inline const Matrix kToYiq{
    {0.2989, 0.5866, 0.1144}, {0.5959, -0.2741, -0.3218}, {0.2113, -0.5227, 0.3113}};

inline const Matrix kLmsToLab{Vec(1, 1, 1) / std::sqrt(3), Vec(1, 1, -2) / std::sqrt(6),
                              Vec(1, -1, 0) / std::sqrt(2)};

/// The logarithms of 1 plus the cone responses to the clamped colour.
Vec LogLms(Vec colour);

/// Worked out here, so that a slip in a kernel's stored inverse shows.
Matrix Inverse(const Matrix& matrix);

Vec AboutLuma(Vec colour, Vec weights, Vec factor);

/// The value to the power 1 / 2.2, by which tone curves are indexed.
Vec Encoded(Vec value);

/// SMPTE ST 2084, mirrored for negative light.
Vec Pq(Vec light);

/// Continues `mapped`, the image of the clamped `input`, in straight lines outside 0..1.
Vec Continued(Vec input, Vec mapped);

/// Hue in turns, lightness and saturation.
Vec Hls(Vec colour, bool onCpu = false);

/// How far a colour lies within "middleHLS" and "toleranceHLS".
double RangeWeight(const Pixel& p, Vec colour);

/// The mean of a pixel and its smooth lines; the radius is 1 or 2.
Vec Smoothed(const Pixel& p, int radius, Vec maxDiff);

/// Centre plus weighted pairs of taps along (dx, dy).
Vec TapSum(const std::function<Vec(int, int)>& read, int dx, int dy,
           const std::vector<Vec>& weights);
Vec SourceTapSum(const Pixel& p, int dx, int dy, const std::vector<Vec>& weights);

/// The 3 x 3 sum by the parameters "center", "side" and "corner".
Vec BoxSum(const Pixel& p, const Picture& picture);

} // namespace Formulas
