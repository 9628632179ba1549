// A warm render of a LUT look through the CPU engine, beside the bare LUT step that it runs.
#include "bench/engine/cpu/engine/GradientFrame.h"
#include "bench/support/Compare.h"
#include "engine/cpu/engine/CUlCPUCompositingEngine.h"
#include "engine/cpu/engine/RenderGrading.h"
#include "engine/cpu/machine/RunCPUShaderProgram.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/look/grading/CGrading.h"
#include "engine/look/lut/CUl3DLUT.h"
#include "engine/look/program/CUlSimpleCompDataProvider.h"
#include "engine/script/language/CUlScriptParser.h"
#include "tests/support/Scratch.h"
#include "tests/support_formulas/Picture.h"

using Frame = Kestrine::CUlComplexFrameBuffer;

namespace {

constexpr uint32_t kWidth = Bench::kGradientWidth, kHeight = Bench::kGradientHeight, kSide = 33;

using Bench::GradientFrame;

/// A cube that the engine and its bare step both sample.
struct SCubeRig
{
    // The cube is built as text once and goes two ways: through a file into `lut`, and by `text`
    // into the camera look, so every side samples the same 33 * 33 * 33 = 35937 entries.
    SCubeRig()
    {
        const Formulas::Picture cube = Formulas::TestCube(kSide);
        text = fmt::format("LUT_3D_SIZE {}\n", kSide);
        for (const Formulas::Vec& entry : cube.pixels)
            text += fmt::format("{} {} {}\n", entry.x, entry.y, entry.z);
        Testing::WriteFile(folder / "camera.cube", text);
        lut.LoadFromFile((folder / "camera.cube").c_str());
        lut.SetName("camera");
        // `lut` is declared before `vm` and so destroyed after it: the table outlives the machine
        // it is bound to. Keep that order of the members.
        vm.BindTexture(1, kSide, kSide, kSide, VMTextureTarget::Table3D, 4, lut.GetTable());
        // Defines `__scale1.x` to `__scale1.w` and the same for `__offset1`. The LUT gives three
        // axes, so w takes the neutral scale 1 and offset 0.
        for (int c = 0; c < 4; ++c) {
            variables.DefineVariable(fmt::format("__scale1.{}", "xyzw"[c]), nullptr,
                                     c < 3 ? lut.GetTextureScale()[c] : 1.0);
            variables.DefineVariable(fmt::format("__offset1.{}", "xyzw"[c]), nullptr,
                                     c < 3 ? lut.GetTextureOffset()[c] : 0.0);
        }
    }

    // Reads and writes the same two frames as the render it is raced against. A refusal throws, so
    // that a step which did no work cannot pass for a fast one.
    void RunBareStep()
    {
        if (!RunCPUShaderProgram(vm, output.get(), source.get(), CUlString("ULVARA.LUT.3D"),
                                 {&variables}))
            throw std::runtime_error("the step was refused");
    }

    Testing::ScratchFolder folder;
    std::string text;
    Kestrine::CUl3DLUT lut;
    CUlCPUShaderVM vm;
    CUlScriptParser variables;
    // Made with the rig, before the race begins, so that computing the gradients is in neither
    // side's time.
    const std::unique_ptr<Frame> source = GradientFrame();
    const std::unique_ptr<Frame> output =
        Frame::Create(kWidth, kHeight, {PixelType::RGBA, SamplePrecision::Float32});
};

} // namespace

// At most 1.3 times the step's time: the step's time over ours at least 1 / 1.3.
COMPARISON("warm render of a 33-point LUT look, 1080p float", "its bare LUT step", 0.77)
{
    SCubeRig rig;
    CUlSimpleCompDataProvider provider;
    // The names given to the provider are those that the program "frame|camera|*lut" uses; change
    // them together. The provider gets addresses inside the rig, which is declared first and so
    // outlives it.
    provider.AddFrameBuffer("frame", rig.source.get());
    provider.SetLut("camera", &rig.lut);
    // Built outside the timed function, so that one engine serves every run and its construction
    // is not measured.
    Kestrine::CUlCPUCompositingEngine engine;
    const uint32_t size[2] = {kWidth, kHeight};
    return Bench::Race(
        [&] {
            if (!engine.RenderCompositingProgram("frame|camera|*lut", &provider, size, size,
                                                 nullptr, rig.output.get(), nullptr, nullptr, false,
                                                 0, false, 1, 1))
                throw std::runtime_error("the render failed");
        },
        [&] { rig.RunBareStep(); });
}

COMPARISON("warm render of a camera look with a 33-point cube, 1080p float", "its bare LUT step",
           0.77)
{
    // Here the rig gives the look its cube as text. The look is created before the race, which
    // leaves the parsing out of the measured time.
    SCubeRig rig;
    // The default grading with the cube as its preset, as a camera's look is.
    const auto look = Kestrine::CGrading::CreateFromLut(rig.text.data(), rig.text.size(), "camera");
    Kestrine::CUlCPUCompositingEngine engine;
    return Bench::Race(
        [&] {
            if (!Kestrine::RenderGrading(
                    engine, {.look = *look, .frame = *rig.source, .output = *rig.output}))
                throw std::runtime_error("the render failed");
        },
        [&] { rig.RunBareStep(); });
}
