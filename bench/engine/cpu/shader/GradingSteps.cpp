// A LUT and a CDL over a 1080p float frame, on one thread.
#include "bench/support/Compare.h"
#include "engine/cpu/machine/RunCPUShaderProgram.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/script/language/CUlScriptParser.h"
#include "tests/support_formulas/ThroughOpenColorIO.h"

using namespace Formulas;
using Frame = Kestrine::CUlComplexFrameBuffer;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

/// Slow colour gradients under some grain, like a photograph.
void Fill(Frame& frame)
{
    // A fixed seed gives the same grain in every run of the benchmark.
    uint32_t noise = 1;
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<float*>(frame.GetRows()[y]);
        for (int i = 0; i < 4 * kWidth; ++i) {
            // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The first
            // value is 1664525 + 1013904223 = 1015568748, which the scaling below turns into a
            // grain of about 0.0118.
            noise = noise * 1664525 + 1013904223;
            // `i % 4` is the channel, so each has its own slope across and down the picture. The
            // sine part stays within 0.02 to 0.92 and the grain adds at most 0.05, so values stay
            // between 0 and 1.
            row[i] = 0.47f + 0.45f * std::sin(i * (1 + i % 4) * 4e-4f + y * (4 - i % 4) * 2e-3f) +
                     noise * 0x1p-32f * 0.05f;
        }
    }
}

// Both sides read one source and write one destination. The frames, the variables and
// OpenColorIO's processor are all made before the race, so that only applying the step is timed.
Bench::Times Race(CUlCPUShaderVM& vm, const char* step, const std::map<std::string, Vec>& uniforms,
                  const OCIO::ConstTransformRcPtr& transform)
{
    CUlScriptParser variables;
    for (const auto& [name, value] : uniforms)
        for (int i = 0; i < 4; ++i)
            variables.DefineVariable(name + "." + "xyzw"[i], nullptr, value[i]);

    const Kestrine::SFrameBufferFormat format{PixelType::RGBA, SamplePrecision::Float32};
    const auto source = Frame::Create(kWidth, kHeight, format);
    const auto destination = Frame::Create(kWidth, kHeight, format);
    Fill(*source);
    const auto peer = OCIO::Config::CreateRaw()->getProcessor(transform)->getDefaultCPUProcessor();
    // This short form of the descriptor takes 32-bit floats in rows without padding, 1920 * 4 * 4
    // = 30720 bytes each, so the frames must be laid out that way.
    const OCIO::PackedImageDesc from(source->GetData(), kWidth, kHeight, 4);
    OCIO::PackedImageDesc to(destination->GetData(), kWidth, kHeight, 4);
    return Bench::Race(
        [&] {
            if (!RunCPUShaderProgram(vm, destination.get(), source.get(), step, {&variables}))
                throw std::runtime_error("the program was refused");
        },
        [&] { peer->apply(from, to); });
}

} // namespace

COMPARISON("33-point trilinear LUT, 1080p float", "OpenColorIO", 2.0)
{
    constexpr int kSide = 33;
    const Picture cube = TestCube(kSide);
    std::vector<float> texels;
    // The texture is bound with four channels, so each entry of three gets a 1 as its fourth.
    for (const Vec& entry : cube.pixels)
        texels.insert(texels.end(), {float(entry.x), float(entry.y), float(entry.z), 1});
    CUlCPUShaderVM vm;
    vm.BindTexture(1, kSide, kSide, kSide, VMTextureTarget::Table3D, 4, texels.data());
    // Scale and offset map 0 to 1 onto the centres of the outer texels: 0 goes to 0.5 / 33 =
    // 0.0152 and 1 to 32.5 / 33 = 0.9848.
    return Race(vm, "ULVARA.LUT.3D", {{"__scale1", 1 - 1.0 / kSide}, {"__offset1", 0.5 / kSide}},
                ToTrilinearTransform(cube));
}

COMPARISON("CDL, 1080p float", "OpenColorIO", 1.0)
{
    // Three slopes, three offsets, then three powers, as `setSOP` takes them; the uniforms below
    // pick from the same array, so both sides grade alike.
    const double sop[9] = {0.9, 0.8, 1.1, 0.02, 0.1, 0.05, 1.2, 0.8, 2.2};
    const auto cdl = OCIO::CDLTransform::Create();
    cdl->setSOP(sop);
    cdl->setSat(0.8);
    CUlCPUShaderVM vm;
    return Race(vm, "ASC-Combined",
                {{"slope", {sop[0], sop[1], sop[2]}},
                 {"offset", {sop[3], sop[4], sop[5]}},
                 {"power", {sop[6], sop[7], sop[8]}},
                 {"saturation", {0.8, 0.8, 0.8, 1}}},
                cdl);
}
