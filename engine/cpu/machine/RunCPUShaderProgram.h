// Runs a shader program, a list of named steps, over a frame on the CPU.
#pragma once

#include "engine/cpu/machine/CUlCPUShaderVM.h"
#include "engine/foundation/text/CUlString.h"

namespace Kestrine {
class CUlComplexFrameBuffer;
}

inline constexpr size_t kMaxShaderSteps = 5;

/// Each step reads the result of the one before it, and from the second on also the source. Names
/// ignore case. The frames have one size and any format, and may be the same frame. A float RGBA
/// destination with aligned rows of its own comes out top to bottom.
///
/// False, with the destination's picture unchanged, for frames that do not fit, an unknown step, a
/// table or picture that a step reads and that is not bound as it needs it, a mask that is too
/// small, or lack of memory.
bool RunCPUShaderProgram(CUlCPUShaderVM& vm, Kestrine::CUlComplexFrameBuffer* destination,
                         const Kestrine::CUlComplexFrameBuffer* source,
                         std::span<const CUlString> steps, const SShaderRunOptions& options);

/// A program of one step.
inline bool RunCPUShaderProgram(CUlCPUShaderVM& vm, Kestrine::CUlComplexFrameBuffer* destination,
                                const Kestrine::CUlComplexFrameBuffer* source,
                                const CUlString& step, const SShaderRunOptions& options)
{
    return RunCPUShaderProgram(vm, destination, source, std::span(&step, 1), options);
}
