// Every row of the shader-kernel table, run through the GPU engine's chain, against the CPU step of
// the same name over the same picture, uniforms, flags and tables.
#include "engine/cpu/machine/NativeKernel.h"
#include "engine/cpu/machine/RunCPUShaderProgram.h"
#include "engine/foundation/hash/NameHash.h"
#include "engine/gpu/engine/RunGPUShaderKernel.h"
#include "engine/script/language/CUlScriptParser.h"
#include "tests/engine/gpu/engine/GpuEngineRig.h"
#include "tests/support_gpu/ShaderCatalogue.h"

#include <random>

namespace Kestrine {

void PrintTo(const ShaderKernel& kernel, std::ostream* out)
{
    *out << kernel.GetModuleName();
}

} // namespace Kestrine

namespace Testing {
namespace {

using namespace Formulas;
using Kestrine::ShaderKernel;

constexpr int kWidth = 37, kHeight = 19;

/// The CPU names the LUT steps after the layer type that chooses them.
std::string CpuStepOf(std::string_view step)
{
    if (step.starts_with("COMPOP_LUT"))
        return "ULVARA.LUT." + std::string(step.substr(10));
    return std::string(step);
}

/// "texture2_2D" is unit 2, and so on.
uint32_t UnitOf(const char* image)
{
    return uint32_t(image[7] - '0');
}

VMTextureTarget TargetOf(const char* image)
{
    const std::string_view shape = std::string_view(image).substr(9);
    return shape == "1D"   ? VMTextureTarget::Table1D
           : shape == "3D" ? VMTextureTarget::Table3D
                           : VMTextureTarget::Table2D;
}

std::unique_ptr<CUlComplexFrameBuffer> ToCpuFrame(const Picture& picture)
{
    return MakeFrame(kWidth, kHeight, [&](uint32_t x, uint32_t y) {
        const Formulas::Vec v = picture.At(int(x), int(y));
        return Rgba{float(v.x), float(v.y), float(v.z), float(v.w)};
    });
}

Picture FromCpuFrame(const CUlComplexFrameBuffer& frame)
{
    return Picture::Make(kWidth, kHeight, [&](int x, int y) {
        const Rgba p = PixelOf(frame, uint32_t(x), uint32_t(y));
        return Formulas::Vec(p[0], p[1], p[2], p[3]);
    });
}

Picture UpsideDown(const Picture& picture)
{
    return Picture::Make(picture.width, picture.height,
                         [&](int x, int y) { return picture.At(x, picture.height - 1 - y); });
}

/// A row's table image on both sides: the same texels on a CPU unit and in a device image.
struct STwinTable
{
    STwinTable(CUlCPUShaderVM& vm, const ShaderKernel& kernel, const char* image,
               const Formulas::Inputs& inputs)
    {
        if (!image)
            return;
        const VMTextureTarget target = TargetOf(image);
        const Picture& table = target == VMTextureTarget::Table3D ? inputs.cube : inputs.table;
        texels = ToFloats(table.pixels);
        device.emplace(ToTableFloats(table));
        const uint32_t width = table.width;
        const uint32_t height = target == VMTextureTarget::Table1D ? 1 : table.height;
        const uint32_t depth = target == VMTextureTarget::Table3D ? table.depth : 1;
        EXPECT_TRUE(vm.BindTexture(UnitOf(image), width, height, depth, target, 4, texels.data()));
        EXPECT_TRUE(bound.Bind(Gpu(), kernel.GetModuleName().c_str(), image, device->Get(), width,
                               target == VMTextureTarget::Table1D ? 0 : height,
                               target == VMTextureTarget::Table3D ? depth : 0));
    }

    std::vector<float> texels;
    std::optional<GpuArray<float>> device;
    Kestrine::TableImage bound;
};

class KernelTwin : public testing::TestWithParam<ShaderKernel>
{
protected:
    Kestrine::DIvOROreveredevoDiduzi engine{Gpu()};
};

/// A step that the CPU lacks is held to the reference formula in double precision instead.
bool HasCpuTwin(const ShaderKernel& kernel)
{
    return Kestrine::FindNativeKernel(NameHash(CpuStepOf(kernel.step)),
                                      Kestrine::SimdBuild::Sse2) != nullptr;
}

/// Where the two engines are known to part, and stay apart.
enum class EKept
{
    Nothing,
    /// Alpha holds a key or matte, which each engine computes its own way: the CPU clamps the hue.
    Alpha,
    /// The CPU step computes otherwise, as said beside its row: the GPU is held to the formula.
    Formula,
};

struct SKeptDifference
{
    const char* module;
    EKept kept;
};

constexpr SKeptDifference kKept[] = {
    {"fxKeyer", EKept::Alpha},
    {"SecondaryPass2", EKept::Alpha},
    // The CPU reads a table's last texels its own way.
    {"COMPOP_LUT3D", EKept::Formula},
    {"HueSatCurve", EKept::Formula},
    // The CPU leaves PAL's saturation unclamped.
    {"fxLegalizePAL", EKept::Formula},
    // The CPU lays its 2 x 2 dither out otherwise.
    {"fxDithering", EKept::Formula},
};

EKept KeptDifference(const ShaderKernel& kernel)
{
    for (const auto& [module, kept] : kKept)
        if (kernel.GetModuleName() == module)
            return kept;
    return EKept::Nothing;
}

/// A LUT's coordinates reach from the first texel's centre to the last one's, as a texture's own
/// scale and offset place them.
void PlaceLutCoordinates(const ShaderKernel& kernel, Inputs& inputs)
{
    if (!std::string_view(kernel.step).starts_with("COMPOP_LUT"))
        return;
    const double size =
        std::string_view(kernel.step) == "COMPOP_LUT3D" ? inputs.cube.width : inputs.table.width;
    inputs.parameters["__scale1"] = Vec((size - 1) / size, (size - 1) / size, (size - 1) / size, 1);
    inputs.parameters["__offset1"] = Vec(0.5 / size, 0.5 / size, 0.5 / size, 1);
}

// Inputs stay where both agree: colours within 0..1, whose hue the CPU need not clamp, and one
// table row, so that no row is blended with the next; the keyer's matte alpha is the GPU's own.
TEST_P(KernelTwin, GivesTheCpuStepsPicture)
{
    const ShaderKernel& kernel = GetParam();
    const auto shader = std::ranges::find(AllShaders(), kernel.GetModuleName(), &Shader::name);
    ASSERT_NE(shader, AllShaders().end());
    Inputs inputs{TestPicture(kWidth, kHeight, 3), {}, TestCurves(1), TestCube(5)};
    // The two engines read a table's last texel differently; colours keep clear of it.
    if (kernel.textureA)
        for (Vec& pixel : inputs.source.pixels)
            pixel =
                Vec(0.05 + 0.85 * pixel.x, 0.05 + 0.85 * pixel.y, 0.05 + 0.85 * pixel.z, pixel.w);
    inputs.second = inputs.source;
    std::mt19937 random(11);
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(trial);
        DrawParameters(*shader, random, inputs);
        PlaceLutCoordinates(kernel, inputs);
        CUlScriptParser variables;
        for (const auto& [name, value] : inputs.parameters)
            for (int c = 0; c < 4; ++c)
                variables.DefineVariable(name + '.' + "xyzw"[c], nullptr, value[c]);
        std::vector<int32_t> flags(kernel.flagCount);
        std::unique_ptr<bool[]> cpuFlags(new bool[kernel.flagCount + 1]());
        for (uint32_t i = 0; i < kernel.flagCount; ++i)
            cpuFlags[i] = (flags[i] = trial == 0 || random() % 2) != 0;
        inputs.flags.assign(flags.begin(), flags.end());

        CUlCPUShaderVM vm;
        const STwinTable a(vm, kernel, kernel.textureA, inputs);
        const STwinTable b(vm, kernel, kernel.textureB, inputs);
        Picture expected;
        const EKept kept = KeptDifference(kernel);
        const bool twin = HasCpuTwin(kernel) && kept != EKept::Formula;
        if (twin) {
            const auto source = ToCpuFrame(inputs.source);
            // A program of one step gets no chain input of its own: it is the source.
            const std::vector<float> chainInput = ToFloats(inputs.source.pixels);
            if (kernel.readsChainInput) {
                ASSERT_TRUE(vm.BindTexture(1, kWidth, kHeight, 1, VMTextureTarget::Rectangle, 4,
                                           chainInput.data()));
            }
            const auto cpuResult = ToCpuFrame(TestPicture(kWidth, kHeight, 9));
            ASSERT_TRUE(RunCPUShaderProgram(vm, cpuResult.get(), source.get(),
                                            CUlString(CpuStepOf(kernel.step)),
                                            {.variables = &variables,
                                             .skipMix = true,
                                             .branchFlags = {cpuFlags.get(), kernel.flagCount}}));
            expected = FromCpuFrame(*cpuResult);
        } else {
            expected = Render(kernel.GetModuleName(), inputs);
        }

        // The GPU's kernels are the vertical mirror of the CPU's steps: against a CPU step, the
        // device works on the picture upside down, as a render hands it over.
        const auto mirrored = [&](const Picture& picture) {
            return twin ? UpsideDown(picture) : picture;
        };
        TV::VideoFrameRef output = MakeDeviceFrame(TestPicture(kWidth, kHeight, 9));
        const CUlString step(kernel.step);
        ASSERT_TRUE(Kestrine::RunGPUShaderKernel(
            engine, output, MakeDeviceFrame(mirrored(inputs.source)), {&step, 1}, variables,
            {.flags = flags, .textureA = &a.bound, .textureB = &b.bound}));
        Picture actual = mirrored(ReadDeviceFrame(output));
        if (kept == EKept::Alpha)
            for (size_t i = 0; i < actual.pixels.size(); ++i)
                actual.pixels[i].w = expected.pixels[i].w;
        EXPECT_TRUE(PicturesAgree(actual, expected, 2e-3));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, KernelTwin,
                         testing::ValuesIn(Kestrine::GetShaderKernels().begin(),
                                           Kestrine::GetShaderKernels().end()),
                         testing::PrintToStringParamName());

} // namespace
} // namespace Testing
