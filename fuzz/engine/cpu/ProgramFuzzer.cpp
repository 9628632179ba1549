// Runs a program text over two small frames, a LUT, an empty grading and the colour panel's
// grading with a control of each section moved, and checks that a render that fails leaves the
// output as it was.
#include "engine/cpu/engine/CUlCPUCompositingEngine.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/panel/DefaultGrading.h"
#include "engine/look/lut/CUl3DLUT.h"
#include "engine/look/program/CUlSimpleCompDataProvider.h"

#include <cstdlib>
#include <cstring>

namespace {

using Kestrine::CUlComplexFrameBuffer;

constexpr uint32_t kWidth = 9, kHeight = 5;

// The first channel rises by 0.01 a column from base and the third by 0.1 a row from zero, while
// the second stays at 0.5. With a base of 0.1, the pixel at x 8, y 4 is 0.18, 0.5, 0.4, 1, so a
// misplaced pixel can be told from its neighbours.
std::unique_ptr<CUlComplexFrameBuffer> MakeFrame(uint32_t width, uint32_t height, float base)
{
    auto frame = CUlComplexFrameBuffer::Create(
        width, height, {PixelType::RGBA, SamplePrecision::Float32, ChannelOrder::RGB, false, true});
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            float pixel[4] = {base + 0.01f * float(x), 0.5f, 0.1f * float(y), 1};
            frame->WritePixel(x, y, pixel);
        }
    return frame;
}

// What the programs can refer to by name. The provider is given raw pointers to the other members,
// so they must live as long as it does; declared last, it is destroyed first.
struct SFixture
{
    SFixture()
    {
        provider.AddFrameBuffer("frame", frame.get());
        provider.AddFrameBuffer("small", small.get());
        lut.SetName("curve");
        provider.SetLut("curve", &lut);
        provider.SetGrading("*grading", grading.Get());
        const std::pair<const char*, std::pair<const char*, double>> controls[] = {
            {"BasicCorrection2", {"Contrast", 40}}, {"LookAdjustments", {"Fade", 30}},
            {"Wheels", {"Midtones.z", 1.2}},        {"SecondaryLayer", {"ShowKey", 1}},
            {"Vignette", {"Vignette", -1}},         {"ToneCurves", {"Range", 400}},
        };
        // Shaders are found by name, and each one that matches is edited. A name that matches none
        // changes nothing and raises no error, so a renamed shader would quietly drop its section
        // from the test.
        for (const auto& [shader, control] : controls)
            for (uint32_t i = 0; i < panel->GetShaderCount(); ++i)
                if (panel->GetShader(i)->GetShaderName() == shader)
                    panel->EditShader(i)->SetNumber(control.first, control.second, "0");
        provider.SetGrading("*panel", panel.Get());
    }

    std::unique_ptr<CUlComplexFrameBuffer> frame = MakeFrame(kWidth, kHeight, 0.1f);
    std::unique_ptr<CUlComplexFrameBuffer> small = MakeFrame(3, 7, 0.6f);
    Kestrine::CUl3DLUT lut;
    Kestrine::CUlGradingParamStorage::Ref grading =
        Kestrine::CUlGradingParamStorage::Ref::Adopt(new Kestrine::CUlGradingParamStorage);
    Kestrine::CUlGradingParamStorage::Ref panel = Kestrine::BuildDefaultGrading(2);
    CUlSimpleCompDataProvider provider;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and kept for the whole process, as is the engine, so inputs share
    // them and a result may depend on the inputs before it.
    static SFixture fixture;
    static Kestrine::CUlCPUCompositingEngine engine;
    // A base of 9 puts the first channel at 9 to 9.08, far from the input frames' 0.1 to 0.18 and
    // 0.6 to 0.62, so even one pixel copied from them shows up in the comparison.
    auto output = MakeFrame(kWidth, kHeight, 9);
    const std::vector<uint8_t> before(output->GetConstData(),
                                      output->GetConstData() + output->GetBufferSize());
    const uint32_t renderSize[2] = {kWidth, kHeight};
    // Bytes past the first 4096 are ignored, which bounds the length of a program. The length is
    // passed along because the input has no terminator.
    const CUlString program(reinterpret_cast<const char*>(data),
                            uint32_t(std::min<size_t>(size, 4096)));
    const bool rendered =
        engine.RenderCompositingProgram(program, &fixture.provider, renderSize, renderSize, nullptr,
                                        output.get(), nullptr, nullptr, false, 0, false, 1, 1);
    // A failed render must also report a nonzero error. After a successful one the output may hold
    // anything, so it is not compared.
    if (!rendered && (engine.GetLastError() == 0 ||
                      std::memcmp(before.data(), output->GetConstData(), before.size()) != 0))
        std::abort();
    return 0;
}
