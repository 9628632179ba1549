// How the CPU engine's passes see an operand's frame: as a complex frame buffer, developed from its
// Bayer mosaic when it holds one.
#pragma once

#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"

#include <memory>

namespace Kestrine {

/// The frame itself, a wrapper over it in `holder`, or in `holder` the debayered picture of a raw
/// mosaic. Null when the mosaic cannot be debayered.
const CUlComplexFrameBuffer* AsComplex(const CUlFrameBuffer& frame,
                                       std::unique_ptr<CUlComplexFrameBuffer>& holder);

} // namespace Kestrine
