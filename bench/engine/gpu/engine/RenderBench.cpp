// A warm render of a camera look through the OpenCL engine, beside the CPU engine's render of it:
// both engines on one frame in host memory, the way there and back included.
#include "bench/engine/cpu/engine/GradientFrame.h"
#include "bench/support/Compare.h"
#include "engine/cpu/engine/RenderGrading.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/gpu/engine/RenderGrading.h"
#include "engine/look/grading/CGrading.h"
#include "tests/support_formulas/Picture.h"

#include <fmt/format.h>

#include <cmath>

using Frame = Kestrine::CUlComplexFrameBuffer;

namespace {

constexpr uint32_t kWidth = Bench::kGradientWidth, kHeight = Bench::kGradientHeight, kSide = 33;

using Bench::GradientFrame;

std::string CubeText()
{
    std::string text = fmt::format("LUT_3D_SIZE {}\n", kSide);
    for (const Formulas::Vec& entry : Formulas::TestCube(kSide).pixels)
        text += fmt::format("{} {} {}\n", entry.x, entry.y, entry.z);
    return text;
}

} // namespace

// Only shown: which engine is faster depends on the device, and PoCL runs on the processor.
COMPARISON("warm OpenCL render of a camera look with a 33-point cube, 1080p float",
           "the CPU engine's render", 0)
{
    const std::string text = CubeText();
    const auto look = Kestrine::CGrading::CreateFromLut(text.data(), text.size(), "camera");
    const HX::DevicePtr device = HX::GetOpenCLDevice(0);
    if (!device)
        throw std::runtime_error("there is no OpenCL device");
    Kestrine::DIvOROreveredevoDiduzi gpu(device);
    Kestrine::CUlCPUCompositingEngine cpu;
    const auto source = GradientFrame();
    const auto output = Frame::Create(kWidth, kHeight, {PixelType::RGBA, SamplePrecision::Float32});
    const auto render = [&](auto& engine) {
        if (!Kestrine::RenderGrading(engine, {.look = *look, .frame = *source, .output = *output}))
            throw std::runtime_error("the render failed");
    };
    return Bench::Race([&] { render(gpu); }, [&] { render(cpu); });
}
