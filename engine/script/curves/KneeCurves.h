// The tone curves that lookup tables and the gradings' own tone curve are made of. They work on
// values from 0 to 1.
#pragma once

inline constexpr double kDisplayGamma = 2.2;

/// Both clamp to [0, 1] first; NaN gives 0.
double Gamma22ToLinear(double value);
double LinearToGamma22(double value);

/// A line through the origin up to the knee, then a power shoulder that reaches (1, 1). A slope of
/// at most 1 needs no shoulder to stay below 1, and gets one only with `always`.
double SoftKneeCurve(double x, double slope, double knee, bool always);
/// The S-curve around 0.5 whose halves are soft knees.
double SymmetricKneeCurve(double x, double slope, double knee);

/// The cubic from (0, 0) to (1, 1) with these slopes at its ends.
double HermiteStep(double u, double startSlope, double endSlope);
/// A line up to the knee, then a cubic shoulder that reaches (1, 1) with `endSlope`. A slope of at
/// most 1 gives the line alone.
double HermiteKneeCurve(double x, double slope, double endSlope, double knee);

/// NaN gives 0.
constexpr double Clamp01(double value)
{
    return value > 0.0 ? (value < 1.0 ? value : 1.0) : 0.0;
}

constexpr double LerpClamped(double a, double b, double t)
{
    return a + (b - a) * Clamp01(t);
}
