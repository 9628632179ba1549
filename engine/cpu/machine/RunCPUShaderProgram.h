// Runs a shader program, a list of named steps, over a frame on the CPU.
#pragma once

#include "engine/cpu/machine/CUlCPUShaderVM.h"
#include "engine/foundation/text/CUlString.h"

class CUlFastFrameBuffer;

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

/// The same over fast frame buffers, through complex frames that share their memory. A source that
/// such a frame cannot show as it is, is run from a float copy; the same buffer as source and
/// destination is converted to float in place. The destination is made float RGBA, or one float
/// channel with the source's Bayer pattern, unless it is so already.
bool RunCPUShaderProgramOnFastFrameBuffers(CUlCPUShaderVM& vm, CUlFastFrameBuffer* destination,
                                           CUlFastFrameBuffer* source,
                                           std::span<const CUlString> steps,
                                           const SShaderRunOptions& options);

inline bool RunCPUShaderProgramOnFastFrameBuffers(CUlCPUShaderVM& vm,
                                                  CUlFastFrameBuffer* destination,
                                                  CUlFastFrameBuffer* source, const CUlString& step,
                                                  const SShaderRunOptions& options)
{
    return RunCPUShaderProgramOnFastFrameBuffers(vm, destination, source, std::span(&step, 1),
                                                 options);
}
