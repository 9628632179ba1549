// The luma coefficients with which frames are converted to and from YCbCr.
#include "engine/settings/global/CUlGlobalSettings.h"

#include <algorithm>

namespace Kestrine {
namespace {

constexpr const char* kCoefficientsKey = "ColorTransforms.YUV.Coefficients";

constexpr std::array<float, 3> kLumaCoefficients[] = {
    {0.299f, 0.587f, 0.114f},    // BT.601
    {0.212f, 0.701f, 0.087f},    // SMPTE 240M
    {0.2125f, 0.7154f, 0.0721f}, // the first edition of BT.709; existing grades rely on it
    {0.3f, 0.59f, 0.11f},        // FCC
};

} // namespace

const std::array<float, 3>& CUlGlobalSettings::GetYUVCoefficients() const
{
    const size_t choice = mUserSettings->GetUInt(kCoefficientsKey, 0);
    return kLumaCoefficients[std::min(choice, std::size(kLumaCoefficients) - 1)];
}

std::array<double, 12> CUlGlobalSettings::GetYUVToRGBMatrix() const
{
    const std::array<float, 3>& coefficients = GetYUVCoefficients();
    const double kr = coefficients[0];
    const double kg = coefficients[1];
    const double kb = coefficients[2];
    const double redInGreen = kr * (1 - kr) / kg;
    const double blueInGreen = kb * (1 - kb) / kg;
    // clang-format off
    return {1,                  0,                2 * (1 - kr),    -(1 - kr),
            (1 - kr - kb) / kg, -2 * blueInGreen, -2 * redInGreen, blueInGreen + redInGreen,
            1,                  2 * (1 - kb),     0,               -(1 - kb)};
    // clang-format on
}

} // namespace Kestrine
