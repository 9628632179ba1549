// Resamples one row of floats with a choice of filters.
#pragma once

#include <cstdint>

/// Modes below Nearest are that, and those above Lanczos3 are that.
enum class ResampleMode : int
{
    Nearest,
    Linear,
    Cubic, ///< Keys, with a = -0.5.
    Lanczos2,
    Lanczos3,
};

/// The filters are not widened for shrinking, and their weights are not normalised. Taps beyond the
/// row take its first or last sample.
void ResampleRow(const float* source, float* destination, uint32_t sourceCount,
                 uint32_t destinationCount, ResampleMode mode);
