/*
 * Holds the arithmetic that several formulas share: table lookups, colour conversions, range
 * weights and neighbourhood sums. The functions work on one pixel or colour at a time and keep no
 * state; what they read of pictures and parameters comes through the Pixel and its inputs.
 * RangeWeight() builds on Hls(), and the tap sums leave normalising to their callers or weights.
 */
#include "tests/support_formulas/Common.h"

namespace Formulas {

Vec Pixel::Curves(double t, double row) const
{
    // t = 0 reads at 0.5 / 1024 and t = 1 at about 1.0002, just past the end.
    return inputs.table.Sample(t * 4095 / 4096 + 0.5 / 1024, row);
}

Vec Pixel::ChannelCurves(Vec t, double row) const
{
    return PerChannel([&](int i) { return Curves(t[i], row)[i]; });
}

std::vector<Vec> Pixel::Weights(int count) const
{
    std::vector<Vec> weights;
    for (int k = 1; k <= count; ++k)
        weights.push_back((*this)[fmt::format("w{}", k)]);
    return weights;
}

Matrix Inverse(const Matrix& m)
{
    const auto cross = [](Vec a, Vec b) {
        return Vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    };
    // The cross products of the rows, divided by the determinant, are the inverse's columns. The
    // matrix must not be singular, and fourth components are ignored.
    const Vec a = cross(m.row1, m.row2), b = cross(m.row2, m.row0), c = cross(m.row0, m.row1);
    const auto row = [&](int i) { return Vec(a[i], b[i], c[i]) / Dot3(m.row0, a); };
    return {row(0), row(1), row(2)};
}

Vec LogLms(Vec colour)
{
    const Matrix toLms{
        {0.3811, 0.5783, 0.0402}, {0.1967, 0.7244, 0.0782}, {0.0241, 0.1288, 0.8444}};
    const Vec lms = toLms(Clamp01(colour));
    // Adding 1 keeps the logarithm finite: black gives 0.
    return PerChannel([&](int i) { return std::log10(lms[i] + 1); });
}

Vec AboutLuma(Vec colour, Vec weights, Vec factor)
{
    // Factor 0 gives grey of the same luma, 1 the colour itself, and more pushes it away from
    // grey.
    return Mix(factor, colour, Dot3(colour, weights));
}

Vec Encoded(Vec value)
{
    return PerChannel([&](int i) { return Pow(value[i], 1 / 2.2); });
}

Vec Pq(Vec light)
{
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 32;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 128, c3 = 2392.0 / 128;
    return PerChannel([&](int i) {
        const double e = Pow(std::abs(light[i]), m1);
        return (light[i] < 0 ? -1 : 1) * std::pow((c1 + c2 * e) / (1 + c3 * e), m2);
    });
}

Vec Continued(Vec input, Vec mapped)
{
    return PerChannel([&](int i) {
        // An input of -0.5 mapped to 0.2 gives 0.2 + 0.8 * -0.5 = -0.2; an input of 2 mapped to
        // 0.9 gives 1.8.
        if (input[i] < 0)
            return mapped[i] + (1 - mapped[i]) * input[i];
        return mapped[i] * std::max(input[i], 1.0);
    });
}

Vec Hls(Vec c, bool onCpu)
{
    const Vec clamped = Clamp01(c);
    const double high = Max3(clamped), low = Min3(clamped);
    const double chroma = std::max(high - low, kTiny);
    const Vec leading = onCpu ? clamped : c;
    const double sextants = c.y >= high   ? 2 + (leading.z - clamped.x) / chroma
                            : c.x >= high ? (leading.y - clamped.z) / chroma
                                          : 4 + (leading.x - clamped.y) / chroma;
    // With no chroma and a channel out of range the hue is so large that single precision holds no
    // fraction of it.
    const double hue = RoundToFloat(sextants / 6).x;
    const double sum = high + low;
    // Taking off the floor turns a hue of -1/12 into 11/12. The extra 0.000001 keeps the divisor
    // above zero for white.
    return {hue - std::floor(hue), sum / 2, chroma / (sum > 1 ? 2.000001 - sum : sum)};
}

double RangeWeight(const Pixel& p, Vec colour)
{
    Vec distance = Abs(Hls(colour, p.inputs.onCpu) - p["middleHLS"]);
    // Hue is a circle: 0.95 and 0.05 lie 0.1 apart, not 0.9.
    distance.x = std::min(distance.x, std::abs(1 - distance.x));
    const Vec w = Clamp01((p["toleranceHLS"] - distance) * p["oneOverToleranceHLS"]);
    return w.x * w.y * w.z;
}

Vec Smoothed(const Pixel& p, int radius, Vec maxDiff)
{
    constexpr int kLines[4][2] = {{1, 0}, {1, 1}, {0, 1}, {1, -1}};
    Vec total = p.Source();
    int count = 1;
    for (const auto& line : kLines) {
        Vec sum;
        std::vector<double> brightness;
        for (int i = -radius; i <= radius; ++i) {
            const Vec tap = p.Source(i * line[0], i * line[1]);
            sum = sum + tap;
            brightness.push_back(Dot3(tap, {0.9, 1, 0.8}));
        }
        const double luma = Clamp01(Dot3(sum, kRec601Luma) / (2 * radius + 1));
        const auto range = std::ranges::minmax(brightness);
        // A line counts only if its brightness varies by less than a limit that runs from
        // maxDiff.x in the dark to maxDiff.y in the light.
        if (range.max - range.min < Mix(luma, maxDiff.y, maxDiff.x).x) {
            // The centre is in total already, so a smooth line adds 2 * radius taps.
            total = total + sum - p.Source();
            count += 2 * radius;
        }
    }
    return total / count;
}

Vec TapSum(const std::function<Vec(int, int)>& read, int dx, int dy,
           const std::vector<Vec>& weights)
{
    // The centre has weight 1, and weights[0] belongs to the pair at distance 1.
    Vec sum = read(0, 0);
    for (int k = 1; k <= std::ssize(weights); ++k)
        sum = sum + weights[k - 1] * (read(k * dx, k * dy) + read(-k * dx, -k * dy));
    return sum;
}

Vec SourceTapSum(const Pixel& p, int dx, int dy, const std::vector<Vec>& weights)
{
    return TapSum([&](int x, int y) { return p.Source(x, y); }, dx, dy, weights);
}

Vec BoxSum(const Pixel& p, const Picture& picture)
{
    // Indexed by |dx| + |dy|: 0 is the centre, 1 a side, 2 a corner.
    const Vec byDistance[] = {p["center"], p["side"], p["corner"]};
    Vec sum;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum = sum + picture.At(p.x + dx, p.y + dy) * byDistance[std::abs(dx) + std::abs(dy)];
    return sum;
}

} // namespace Formulas
