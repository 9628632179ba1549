#include "engine/script/curves/KneeCurves.h"

#include <cmath>

double Gamma22ToLinear(double value)
{
    return std::pow(Clamp01(value), kDisplayGamma);
}

double LinearToGamma22(double value)
{
    return std::pow(Clamp01(value), 1.0 / kDisplayGamma);
}

double SoftKneeCurve(double x, double slope, double knee, bool always)
{
    const bool steep = slope > 1.0;
    if (!steep && !always)
        return x * slope;
    const double kneeX = steep ? knee / slope : knee;
    if (x <= kneeX)
        return x * slope;

    const double kneeY = steep ? knee : knee * slope;
    const double u = (x - kneeX) / (1.0 - kneeX);
    const double exponent = (1.0 - kneeX) / (1.0 - kneeY) * slope;
    return (1.0 - std::pow(1.0 - u, exponent)) * (1.0 - kneeY) + kneeY;
}

double SymmetricKneeCurve(double x, double slope, double knee)
{
    if (x < 0.5)
        return 0.5 - SoftKneeCurve(2.0 * (0.5 - x), slope, knee, true) * 0.5;
    return SoftKneeCurve(2.0 * (x - 0.5), slope, knee, true) * 0.5 + 0.5;
}

double HermiteStep(double u, double startSlope, double endSlope)
{
    const double u2 = u * u;
    const double u3 = u2 * u;
    return 3.0 * u2 - 2.0 * u3 + (u3 - 2.0 * u2 + u) * startSlope + (u3 - u2) * endSlope;
}

double HermiteKneeCurve(double x, double slope, double endSlope, double knee)
{
    const double kneeX = knee / slope;
    if (!(slope > 1.0 && x > kneeX))
        return x * slope;
    const double u = (x - kneeX) / (1.0 - kneeX);
    const double scale = (1.0 - kneeX) / (1.0 - knee);
    return HermiteStep(u, scale * slope, scale * endSlope) * (1.0 - knee) + knee;
}
