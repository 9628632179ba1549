// Runs shader programs on the CPU over the pictures of the reference formulas.
#pragma once

#include "engine/cpu/machine/RunCPUShaderProgram.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/script/language/CUlScriptParser.h"
#include "tests/support/EveryBuild.h"
#include "tests/support_gpu/ShaderCatalogue.h"

#include <list>

namespace Testing {

using Frame = Kestrine::CUlComplexFrameBuffer;

inline constexpr Kestrine::SFrameBufferFormat kFloatRgba{PixelType::RGBA, SamplePrecision::Float32};

std::unique_ptr<Frame> ToFrame(const Formulas::Picture& picture,
                               const Kestrine::SFrameBufferFormat& format = kFloatRgba);
Formulas::Picture ToPicture(const Frame& frame);

/// A machine, with the variables and the texels that it borrows.
struct ShaderRig
{
    ShaderRig() { options.variables = &variables; }

    void Define(const decltype(Formulas::Inputs::parameters)& parameters);
    /// A 2D table must be a power of two wide.
    void Bind(uint32_t unit, VMTextureTarget target, const Formulas::Picture& picture);

    bool Run(Frame& destination, const Frame& source, const std::vector<CUlString>& steps)
    {
        return RunCPUShaderProgram(vm, &destination, &source, steps, options);
    }

    /// From one float frame into another. A refused run throws.
    Formulas::Picture Render(const Formulas::Picture& source, const std::vector<CUlString>& steps);

    CUlCPUShaderVM vm;
    CUlScriptParser variables;
    SShaderRunOptions options;
    std::list<std::vector<float>> texels;
};

} // namespace Testing
