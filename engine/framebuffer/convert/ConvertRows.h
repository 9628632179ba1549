// The walk over two frames' rows that every conversion shares.
#pragma once

#include "engine/framebuffer/kernels/ConverterKernels.h"

#include <cstdint>
#include <functional>

namespace Kestrine {

class CUlComplexFrameBuffer;

using RowConversion = std::function<void(uint8_t* destination, const uint8_t* source)>;

/// Makes the destination unique and hands each image row of both frames to `convert`. The frames
/// may lie in the same memory; the two rows handed over never do. False when the sizes differ,
/// either frame has no pixels or memory runs out.
bool ConvertRows(const CUlComplexFrameBuffer& source, CUlComplexFrameBuffer& destination,
                 const RowConversion& convert);

/// The same with a kernel that counts in pixels.
bool ConvertRowsWithKernel(const CUlComplexFrameBuffer& source, CUlComplexFrameBuffer& destination,
                           RowKernel kernel);

/// The same for frames whose rows hold the same bytes.
bool CopyRows(const CUlComplexFrameBuffer& source, CUlComplexFrameBuffer& destination);

} // namespace Kestrine
