// A Gaussian blur of a plane of floats, at a cost that does not depend on its size.
#pragma once

#include <cstdint>

namespace Kestrine {

constexpr int32_t kBlurHorizontally = 1;
constexpr int32_t kBlurVertically = 2;

/// Samples outside the plane count as 0, so the result fades toward the edges. A sigma that is not
/// positive copies the plane, whatever the passes. Strides count bytes; source and destination may
/// be the same plane. False, with nothing written, when memory runs out.
bool RecursiveGaussianBlur(const float* source, int32_t sourceStride, float* destination,
                           int32_t destinationStride, int32_t width, int32_t height, double sigma,
                           int32_t passes = kBlurHorizontally | kBlurVertically);

} // namespace Kestrine
