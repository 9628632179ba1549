// Film looks, the keyer, edge effects, bloom and day for night.
#include "tests/support_formulas/Common.h"

namespace Formulas {
namespace {

// Scales the clamped colour to level numbers, floors them and scales back. With numOfColors 4,
// invNumOfColors 0.25 and an addend of 0.5, 0.3 becomes 1.7, level 1 and 0.25. The addend sets the
// rounding: 0.5 rounds to the nearest level, while Dithering varies it from pixel to pixel.
Vec Quantised(const Pixel& p, Vec addend)
{
    const Vec scaled = Clamp01(p.Source()) * p["numOfColors"] + addend;
    return p.Keep(PerChannel([&](int i) { return std::floor(scaled[i]); }) * p["invNumOfColors"]);
}

Vec Dithering(const Pixel& p)
{
    // A checkerboard: where x + y is even, red and blue get 0.75 and green 0.25, and on odd pixels
    // the two values swap. Green thus rounds up where red and blue tend to round down.
    const double t = (p.x + p.y) % 2 == 0 ? 0.75 : 0.25;
    return Quantised(p, {t, 1 - t, t});
}

Vec BleachBypass(const Pixel& p)
{
    const Vec saturated = AboutLuma(p.Source(), p["luminance"], p["saturation"]);
    return p.Keep(saturated * Dot3(p.Source(), p["luminance"]) * p["gain"]);
}

Vec SepiaTone(const Pixel& p)
{
    // The first YIQ component comes from the source and the other two from IQMask, so brightness
    // survives while the hue is the same for the whole picture.
    return p.Keep(Inverse(kToYiq)({kToYiq(p.Source()).x, p["IQMask"].y, p["IQMask"].z}));
}

Vec Tinting(const Pixel& p)
{
    // The cmp values act as switches that are on at 0 or above, tested from cmp4 down to cmp0, so
    // the highest one that is on wins. With none on, the channel becomes the tint itself.
    return PerChannel([&](int i) {
        const double c = p.Source()[i], tint = p["color"][i];
        if (p["cmp4"][i] >= 0)
            return std::min(c, tint);
        if (p["cmp3"][i] >= 0)
            return std::max(c, tint);
        if (p["cmp2"][i] >= 0)
            return 1 - (1 - c) * p["invColor"][i];
        if (p["cmp1"][i] >= 0)
            return c + tint;
        return p["cmp0"][i] >= 0 ? c * tint : tint;
    });
}

Vec TwoStrip(const Pixel& p)
{
    const Vec c = p.Source();
    return {c.x, 0.8 * c.y + 0.2 * c.z, 0.8 * c.y + 0.2 * c.z, c.w};
}

Vec ThreeStrip(const Pixel& p)
{
    // Maps 0..1 to 0.5/32..24.5/32. In a cube of side 32 these are the centres of entries 0 and
    // 24, so the entries above 24 are not reached.
    const Vec at = (Clamp01(p.Source()) * 24 + 0.5) / 32;
    return p.Keep(p.inputs.cube.Sample(at.x, at.y, at.z));
}

// The floors are applied in XYZ, before the division by X, and the floor on X keeps a black pixel
// from dividing by zero. Each matrix row sums to 1, so white gives X = Y = Z = 1 and a result of
// 1.33 * 3 - 1.68 = 2.31.
double Scotopic(Vec colour, Vec floors)
{
    const Matrix toXyz{
        {0.5149, 0.3244, 0.1607}, {0.2654, 0.6704, 0.0642}, {0.0248, 0.1248, 0.8504}};
    const Vec c = Max(toXyz(colour), floors);
    return c.y * (1.33 * (1 + (c.y + c.z) / c.x) - 1.68);
}

Vec Night(const Pixel& p)
{
    return p.Keep(Scotopic(p.Source(), {0.01, 0, 0}) * p["colorTone"]);
}

Vec Keyer(const Pixel& p)
{
    const Vec c = p.Source();
    // Only the sign of screenColor.x is read: negative keys on green, otherwise on blue. The
    // excess is how far that channel stands above the larger of the other two.
    const double excess =
        p["screenColor"].x < 0 ? c.y - std::max(c.x, c.z) : c.z - std::max(c.x, c.y);
    const double k = Clamp01(Clamp01(excess) * p["scaleToOne"].x);
    const Vec fraction = PerChannel([&](int i) { return std::clamp(c[i], 0.0, 0.9995); });
    // Packs key and colour into one number per channel: the integer part is 1000 plus the key in
    // thousandths, the fraction is the colour. A key of 0.25 and a colour of 0.5 give 1250.5.
    // Capping the colour at 0.9995 keeps it from carrying into the key, and a key of 0 leaves the
    // colour unpacked.
    const Vec packed = k > 0 ? p.Keep(std::floor(1000 + 1000 * k) + fraction) : c;
    return Mix(p["remap"], packed, Mix(p["showRange"], p.Keep(c * (1 - k)), WithAlpha(c, 1 - k)));
}

Vec Emboss(const Pixel& p)
{
    // The weights 1.5, 1.5 and -3 cancel on a flat area, which therefore comes out as a grey of
    // 1/3. Only the row above and the column to the left are read, so the result depends on row
    // order.
    const Vec slope = 1.5 * (p.Source(0, -1) + p.Source(-1, 0)) - 3 * p.Source();
    return p.Keep(Dot3(slope, p["embossLevel"]) + 1.0 / 3);
}

// Returns the squared gradient per channel, leaving the root to the callers. The sign of gy does
// not matter because it is squared.
Vec SquaredSobel(const Pixel& p)
{
    Vec gx, gy;
    for (int i = -1; i <= 1; ++i) {
        const double weight = i == 0 ? 2 : 1;
        gx = gx + weight * (p.Source(1, i) - p.Source(-1, i));
        gy = gy + weight * (p.Source(i, -1) - p.Source(i, 1));
    }
    return gx * gx + gy * gy;
}

double Edge(const Pixel& p, Vec weights)
{
    // The clamp before the root keeps the result within 0.0001..1.
    return std::sqrt(std::clamp(Dot3(SquaredSobel(p), weights), 1e-8, 1.0));
}

Vec Outline(const Pixel& p)
{
    // The floor turns the edge into a hard line. With a lineWidth of 1.5, an edge of 0.6 gives
    // 0.9, floors to 0 and keeps the colour, while 0.8 gives 1.2, floors to 1 and turns it black.
    return p.Keep(p.Source() * (1 - std::floor(Edge(p, 1) * p["lineWidth"].x)));
}

Vec Copperplate(const Pixel& p)
{
    const auto height = [&](int dx, int dy) { return Dot3(p.Source(dx, dy), p["embossLevel"]); };
    const Vec up(height(-1, 0) - height(1, 0), height(0, -1) - height(0, 1), 1);
    // Mirrors the viewing axis (0, 0, 1) about the surface normal. As up.z is 1, the divisor is at
    // least 1 and needs no guard. A flat area reflects straight back and gets the highlight of
    // 0.8944.
    const Vec reflected = 2 * up / Dot3(up, up) - Vec(0, 0, 1);
    const double highlight =
        Pow(Clamp01(Dot3(reflected, {0.35777, 0.2683, 0.8944})), p["exponent"].x);
    return p.Keep(highlight * p["specular"] + p["diffuse"] * height(0, 0) * (1 + p["ambient"]));
}

Vec BloomH(const Pixel& p)
{
    // Taps below the threshold are raised to it before the blur, so dark neighbours cannot pull
    // the glow down. BloomV adds negThreshold after its own blur to take that floor off again, so
    // the two parameters must be kept in step.
    const auto lifted = [&](int dx, int dy) { return Max(p.Source(dx, dy), p["threshold"]); };
    return TapSum(lifted, 1, 0, p.Weights(7)) * p["invSum"];
}

Vec BloomV(const Pixel& p)
{
    const Vec glow = SourceTapSum(p, 0, 1, p.Weights(7)) * p["invSum"] + p["negThreshold"];
    return p.Second() + p["blend"] * p["intensity"] * glow;
}

Vec GlowH(const Pixel& p)
{
    const auto lifted = [&](int dx, int dy) { return Max(p.Source(dx, dy), 1); };
    return TapSum(lifted, 1, 0, p.Weights(4)) * p["invSum"];
}

Vec GlowV(const Pixel& p)
{
    const Vec blurred = SourceTapSum(p, 0, 1, p.Weights(4)) * p["invSum"];
    // GlowH lifted every tap to at least 1, so subtracting 1 leaves just the blurred excess. The
    // input is capped at 1 before the sum: in an even area of 3, with normalised weights, the
    // result is 2 * amplif + 1.
    return Max(blurred - 1, 0) * p["amplif"] + Min(p.Second(), 1);
}

Vec Day2NiteH(const Pixel& p)
{
    // Each weight carries a separate blur in its x and y components. Picking one and spreading it
    // over the channels gives two blurs of the same colour, which go out in x and y for Day2NiteV
    // to blur vertically.
    const auto luminance = [&](int blur) {
        std::vector<Vec> weights = p.Weights(4);
        for (Vec& weight : weights)
            weight = weight[blur];
        const Vec c = SourceTapSum(p, 1, 0, weights) * p["invSum"][blur];
        const Vec bleached = 2 * Dot3(c, 0.5) * AboutLuma(c, 0.5, 0.75);
        return Scotopic(Mix(p["bleachBypass"], bleached, c), {0.001, -INFINITY, -INFINITY});
    };
    return {luminance(0), luminance(1), 0, 0};
}

Vec Day2NiteV(const Pixel& p)
{
    const Vec blurs = SourceTapSum(p, 0, 1, p.Weights(4)) * p["invSum"];
    const double d = blurs.x - blurs.y;
    // A d of up to 1 takes blurs.x in full, and beyond that the share falls slowly: d = 32 gives
    // 32^-0.2 = 0.5. The test for d <= 0 keeps negative numbers out of the power, which would give
    // NaN.
    const Vec night = Mix(d <= 0 ? 0 : std::min(std::pow(d, -0.2), 1.0), blurs.x, blurs.y);
    // The four taps are not symmetric about the pixel, which is why this program is among those
    // whose rows are turned for the CPU.
    const Vec around = p.Second() + p.Second(-1, 0) + p.Second(0, 1) + p.Second(1, -1);
    const Vec day = Clamp01(Dot3(around / 4, kRec601Luma) + p["desat"]);
    return Mix(WithAlpha(day, 1), p.Second(), night * p["colorTone"]);
}

} // namespace

FormulaTable EffectFormulas()
{
    return {
        {"fxInversion",
         [](const Pixel& p) { return Mix(p["inverse"], 1 - p.Source(), p.Source()); }},
        {"fxPaletteCut", [](const Pixel& p) { return Quantised(p, 0.5); }},
        {"fxDithering", Dithering},
        {"BleachBypass", BleachBypass},
        {"fxSepiaTone", SepiaTone},
        {"fxTinting", Tinting},
        {"fxTechnicolor2strip", TwoStrip},
        {"fxTechnicolor3strip", ThreeStrip},
        {"fxNight", Night},
        {"fxKeyer", Keyer},
        {"fxEmboss", Emboss},
        {"fxSobelOperator", [](const Pixel& p) { return p.Keep(SignedPow(SquaredSobel(p), 0.5)); }},
        {"fxOutline", Outline},
        {"fxCrayonDrawing", [](const Pixel& p) { return p.Keep(1 - Edge(p, p["desatCoeffs"])); }},
        {"fxCopperplate", Copperplate},
        {"fxBloomH", BloomH},
        {"fxBloomV", BloomV},
        {"fxGlowH", GlowH},
        {"fxGlowV", GlowV},
        {"fxDay2NiteH", Day2NiteH},
        {"fxDay2NiteV", Day2NiteV},
    };
}

} // namespace Formulas
