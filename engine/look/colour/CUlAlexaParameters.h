// The numbers that convert a LogC camera's footage: the wide-gamut matrix for its colour
// temperature and the encoding for its exposure index. The fields are named after the uniforms that
// they fill.
#pragma once

#include <array>
#include <cstdint>

struct CUlAlexaParameters
{
    /// Fills every field after the matrix.
    void ComputeLogCParameters(double exposureIndex);
    /// Fills the matrix and returns its nine values.
    const double* SetColorTemperature(uint32_t kelvin);

    /// 0 (2050 K and below) to 16 (above 10000 K).
    static uint32_t ColorTemperatureBin(uint32_t kelvin);
    static void GetColorTemperaturePair(uint32_t kelvin, double& first, double& second);

    /// Row by row.
    std::array<double, 9> wgMatrix{};
    /// Where the linear segment ends and the logarithmic one begins.
    double cutPointParam = 0;
    double blackSignalParam = 0;
    double blackOffset = 0;
    double linSlope = 0;
    double linOffset = 0;
    double encodingGain = 0;
    double encodingOffset = 0;
    /// The code value of the largest signal.
    double maxValue = 0;
    double graySignalRcp = 0;

    // For the shoulder that rolls code values above 0.8 off when maxValue exceeds 1.
    double maxValueM08 = 0;
    double negMaxValueM08 = 0;
    double maxValueM08Rcp = 0;
    double maxValueGT1 = 0;
    double dSqr = 0;
};
