// A warm render of a camera look through the OpenCL engine, beside the CPU engine's render of it:
// both engines on one frame in host memory, the way there and back included.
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

constexpr uint32_t kWidth = 1920, kHeight = 1080, kSide = 33;

std::unique_ptr<Frame> GradientFrame()
{
    auto frame = Frame::Create(kWidth, kHeight, {PixelType::RGBA, SamplePrecision::Float32});
    for (uint32_t y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<float*>(frame->GetRows()[y]);
        for (uint32_t i = 0; i < 4 * kWidth; ++i)
            row[i] = 0.47f + 0.45f * std::sin(float(i * (1 + i % 4)) * 4e-4f + float(y) * 2e-3f);
    }
    return frame;
}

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
    Kestrine::CUlGPUCompositingEngine gpu(device);
    Kestrine::CUlCPUCompositingEngine cpu;
    const auto source = GradientFrame();
    const auto output = Frame::Create(kWidth, kHeight, {PixelType::RGBA, SamplePrecision::Float32});
    const auto render = [&](auto& engine) {
        if (!Kestrine::RenderGrading(engine, {.look = *look, .frame = *source, .output = *output}))
            throw std::runtime_error("the render failed");
    };
    return Bench::Race([&] { render(gpu); }, [&] { render(cpu); });
}
