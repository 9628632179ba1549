// A Gaussian blur of a plane of one float per pixel, in device memory.
#pragma once

#include "platform/gpu/Device.h"

namespace HX {

/// Enqueues the blur, in place. It is Deriche's second-order recursive filter, whose cost does not
/// depend on the sigmas; an axis whose sigma is not positive is left alone. Samples outside the
/// plane count as 0, as in the engine's CPU blur, so that a key looks the same on both.
///
/// The pitch counts bytes. `format` gives only the depth, which must be 32-bit float. The last two
/// arguments have no effect.
KVL::Status SingleChannelBlur(const DevicePtr& device, void* plane, int32_t pitch,
                              zelmediatypes::PixelFormat format, int32_t width, int32_t height,
                              float sigmaX, float sigmaY, bool highQuality, void* reserved);

} // namespace HX
