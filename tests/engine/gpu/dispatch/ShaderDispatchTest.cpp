/*
 * Runs each row of the kernel table on the device and compares the pixels with those of the
 * catalogue's RunShader for the same inputs. Dispatch is the common path: parameters become script
 * variables, pictures become device frames, tables become images, and the target is read back as a
 * picture. The remaining tests cover lookup by step name, calls that must be refused, the blend
 * weights against a formula, the two ways of reading frames, and device statistics that stay equal
 * over repeated runs.
 */
#include "engine/gpu/dispatch/ShaderDispatch.h"

#include "engine/script/language/CUlScriptParser.h"
#include "tests/support_gpu/ShaderCatalogue.h"

#include <CL/cl_half.h>

namespace Kestrine {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in ShaderKernel's
// namespace. PrintToStringParamName makes the test names from it, so module names must be unique
// and hold only letters, digits and underscores.
void PrintTo(const ShaderKernel& kernel, std::ostream* out)
{
    *out << kernel.GetModuleName();
}

namespace {

using namespace Formulas;
using namespace Testing;

constexpr int kWidth = 37, kHeight = 19;

/// A picture as the table of that name.
struct BoundTable
{
    BoundTable(const ShaderKernel& kernel, const char* name, const Inputs& inputs)
    {
        // A kernel without a texture in this slot has a null name. The image then stays unbound,
        // though Dispatch still passes its address.
        if (!name)
            return;
        const Picture& table = std::string_view(name).ends_with("3D") ? inputs.cube : inputs.table;
        // This array ends with the constructor, before the dispatch uses the image, so nothing
        // later may count on it.
        const GpuArray<float> entries(ToTableFloats(table));
        EXPECT_TRUE(image.Bind(Gpu(), kernel.GetModuleName().c_str(), name, entries.Get(),
                               table.width, table.height, table.depth > 1 ? table.depth : 0));
    }

    TableImage image;
};

Picture Dispatch(const ShaderKernel& kernel, const Inputs& inputs)
{
    CUlScriptParser variables;
    // A parameter "gain" becomes the four variables gain.x, gain.y, gain.z and gain.w.
    for (const auto& [name, value] : inputs.parameters)
        for (int c = 0; c < 4; ++c)
            variables.DefineVariable(name + '.' + "xyzw"[c], nullptr, value[c]);
    // Named locals, because the dispatch takes the addresses of their images and they must outlive
    // that call.
    const BoundTable a(kernel, kernel.textureA, inputs), b(kernel, kernel.textureB, inputs);
    // The target starts with a picture of its own, so a kernel that writes nothing does not pass
    // by chance.
    const auto target = MakeDeviceFrame(TestPicture(kWidth, kHeight, 9));
    Require(DispatchShaderKernel(
        Gpu(), kernel,
        {target, MakeDeviceFrame(inputs.source), MakeDeviceFrame(inputs.second),
         ReadParameterBlock(kernel, variables), inputs.flags, &a.image, &b.image}));
    return ReadDeviceFrame(target);
}

class DispatchRow : public testing::TestWithParam<ShaderKernel>
{};

// The catalogue has its own list of each kernel's arguments, by which the kernels' tests hold them
// to their formulas.
TEST_P(DispatchRow, GivesItsKernelEveryUniformFlagAndImageInItsPlace)
{
    // Looked up by step instead of using the parameter itself, so that the lookup is tested for
    // each row too.
    const ShaderKernel* kernel = FindShaderKernel(GetParam().step);
    ASSERT_TRUE(kernel);
    const auto shader = std::ranges::find(AllShaders(), kernel->GetModuleName(), &Shader::name);
    ASSERT_NE(shader, AllShaders().end());
    ASSERT_EQ(kernel->flagCount, uint32_t(shader->flagCount));

    Inputs inputs{TestPicture(kWidth, kHeight, 1), TestPicture(kWidth, kHeight, 2),
                  TestCurves(shader->tableRows), TestCube(5)};
    // The fixed seed makes a failing trial repeat.
    std::mt19937 random(7);
    for (int trial = 0; trial < 4; ++trial) {
        DrawParameters(*shader, random, inputs);
        inputs.flags.resize(shader->flagCount);
        // The first trial sets all flags, and the later ones draw each flag at random.
        for (int& flag : inputs.flags)
            flag = trial == 0 || random() % 2;
        EXPECT_TRUE(PicturesAgree(Dispatch(*kernel, inputs), RunShader(shader->name, inputs), 0));
    }
}

INSTANTIATE_TEST_SUITE_P(All, DispatchRow,
                         testing::ValuesIn(GetShaderKernels().begin(), GetShaderKernels().end()),
                         testing::PrintToStringParamName());

TEST(ShaderKernelTable, HasEveryShaderButTheFadeAndTheKeyUnderItsPunctuatedName)
{
    EXPECT_EQ(GetShaderKernels().size(), AllShaders().size() - 2);
    // Lookup ignores case but not punctuation: "asc-combined" finds the row, while "ASCCombined"
    // below finds none.
    ASSERT_TRUE(FindShaderKernel("asc-combined"));
    EXPECT_STREQ(FindShaderKernel("asc-combined")->step, "ASC-Combined");
    for (const char* step : {"ASCCombined", "COMPOP_FADE", "ULVARA.ColorSpace", ""})
        EXPECT_EQ(FindShaderKernel(step), nullptr) << step;
}

TEST(ShaderDispatch, MissingInputsOrAMissingKernelFailAndWriteNothing)
{
    const Picture before = TestPicture(kWidth, kHeight, 1);
    const auto target = MakeDeviceFrame(before), source = MakeDeviceFrame(TestPicture(3, 3, 2));
    const std::vector<ParameterVector> parameters(8);
    // A second frame and eight parameter vectors are given, so what these calls leave out is the
    // flags and the images.
    for (const char* step : {"fxBloomH", "ULVARA.SimplePrimary", "COMPOP_LUT3D"})
        EXPECT_EQ(DispatchShaderKernel(Gpu(), *FindShaderKernel(step),
                                       {target, source, source, parameters}),
                  KVL::kInvalidArgument)
            << step;
    EXPECT_EQ(DispatchShaderKernel(Gpu(), {"Unknown"}, {target, source}), KVL::kFailure);
    EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(target), before, 0));
}

TEST(ShaderDispatch, TheModesChooseTheBlend)
{
    const Picture under = TestPicture(kWidth, kHeight, 1), over = TestPicture(kWidth, kHeight, 2);
    const Picture mask = TestPicture(kWidth, kHeight, 3);
    std::vector<float> plane;
    for (const Vec& pixel : mask.pixels)
        plane.push_back(float(pixel.y));
    const GpuArray<float> onDevice(plane);
    const auto target = MakeDeviceFrame(mask);

    // The low two bits are the alpha mode, the next two the mask mode, and from 16 on there is no
    // mask. So 7 gives alpha mode 3 with mask mode 1, and 22 gives alpha mode 2 with mask mode 1
    // but a null mask.
    for (int modes = 0; modes < 32; ++modes) {
        const BlendWeights weights{0.75f, modes < 16 ? onDevice.Get() : nullptr, modes / 4 % 4,
                                   modes % 4};
        const bool masked = weights.mask && weights.maskMode != 0;
        const Picture expected = Picture::Make(kWidth, kHeight, [&](int x, int y) {
            const double m = mask.At(x, y).y, a = over.At(x, y).w;
            // Mask mode 1 weighs by the mask, 2 and 3 by its inverse; mode 0 or a null mask leaves
            // the weight at 1.
            const double byMask = !masked ? 1 : weights.maskMode == 1 ? m : 1 - m;
            // Alpha mode 3 depends on the mask: its weight is 1 under an active mask and 1 - a
            // otherwise. For modes = 5 the whole weight is 0.75 * m * a.
            const double byAlpha[] = {1, a, 1 - a, masked ? 1 : 1 - a};
            return WithAlpha(
                Mix(0.75 * byMask * byAlpha[weights.alphaMode], over.At(x, y), under.At(x, y)), a);
        });
        Require(
            DispatchBlend(Gpu(), target, MakeDeviceFrame(under), MakeDeviceFrame(over), weights));
        EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(target), expected, 1e-6)) << modes;
    }
}

/// Pixels that half floats hold exactly, stored as a device frame of that precision.
TV::VideoFrameRef MakeHalfDeviceFrame(const Picture& picture, const HX::DevicePtr& device)
{
    TV::VideoFrameRef frame;
    Require(HX::CreateGPUVideoFrame(frame, device, HX::kPixelFormat_GPU_BGRA_4444_16f,
                                    picture.width, picture.height, {}));
    std::vector<cl_half> halves;
    // Samples go in as B, G, R, A, tightly packed: a row of 33 pixels takes 33 * 4 * 2 = 264
    // bytes.
    for (const Vec& v : picture.pixels)
        for (const double sample : {v.z, v.y, v.x, v.w})
            halves.push_back(cl_half_from_float(float(sample), CL_HALF_RTE));
    Require(HX::UploadRows(frame, halves.data(), picture.width * 4 * sizeof(cl_half)));
    return frame;
}

// Where the device reads frames from buffers, each frame is read by its own pitch, size and
// precision, whatever the target's, as a graphics card samples the same frames as images.
TEST(ShaderDispatch, ReadsFramesFromBuffersAsItSamplesImages)
{
    // If both devices read frames the same way, the comparison below would prove nothing.
    ASSERT_TRUE(Gpu()->ReadsFramesFromBuffers() && !GpuWithCubeImages()->ReadsFramesFromBuffers());
    // Each value is a multiple of 1/16 below 1, which a half float holds exactly. At (9, 5) it is
    // (0.125, 0.25, 0.5, 0.5).
    const auto steps = [](int x, int y) {
        return Vec((x % 8) / 8.0, (y % 4) / 4.0, ((x + 3 * y) % 16) / 16.0, (x % 2) / 2.0);
    };
    // The source is 33 by 19, the second frame 39 by 16 and the target 37 by 19, so using one
    // frame's size or pitch for another would show.
    const Picture source = Picture::Make(kWidth - 4, kHeight, steps);
    const Picture second =
        Picture::Make(kWidth + 2, kHeight - 3, [&](int x, int y) { return Vec(1) - steps(y, x); });
    const std::vector<ParameterVector> block = {{0.25f, 0.5f, 0.125f, 1}, {1, 1, 1, 1}};
    const ShaderKernel& kernel = *FindShaderKernel("fxAntiAliasComposerH");
    std::vector<Picture> results;
    for (const HX::DevicePtr& device : {Gpu(), GpuWithCubeImages()}) {
        const auto target = MakeDeviceFrame(TestPicture(kWidth, kHeight, 9), device);
        Require(DispatchShaderKernel(
            device, kernel,
            {target, MakeHalfDeviceFrame(source, device), MakeDeviceFrame(second, device), block}));
        results.push_back(ReadDeviceFrame(target));
    }
    EXPECT_TRUE(PicturesAgree(results[0], results[1], 1e-6));
}

TEST(ShaderDispatch, ASteadyRunBuildsAndAllocatesNothing)
{
    const Inputs inputs{.source = TestPicture(kWidth, kHeight, 1),
                        .second = TestPicture(kWidth, kHeight, 2),
                        .table = TestCurves(1),
                        .cube = TestCube(5)};
    const ShaderKernel& kernel = *FindShaderKernel("COMPOP_LUT1D3D");
    // The first run may build the kernel and allocate. Dispatch makes its frames and images anew
    // on each call, so the later comparison covers those as well as the kernel.
    Dispatch(kernel, inputs);
    const HX::DeviceStatistics afterFirst = Gpu()->GetStatistics();
    for (int frame = 0; frame < 20; ++frame)
        Dispatch(kernel, inputs);
    EXPECT_TRUE(Gpu()->GetStatistics() == afterFirst);
}

} // namespace
} // namespace Kestrine
