// The registration of the programs, the form of their texts, and their build without half frames.
#include "engine/gpu/kernels/OpenCLKernels.h"
#include "tests/support_gpu/ShaderCatalogue.h"

#include <gmock/gmock.h>

namespace Testing {
namespace {

// Registers everything anew on each call and returns a copy, so the result outlives the local
// `sources`.
std::vector<HX::OpenCLModuleSources::Program> Programs()
{
    HX::OpenCLModuleSources sources;
    AddOpenCLKernelSources(sources);
    return sources.GetPrograms();
}

std::vector<std::string> ProgramNames()
{
    std::vector<std::string> names;
    for (const auto& program : Programs())
        names.push_back(program.name);
    return names;
}

TEST(Programs, AreTheShadersAndTheMaskProgramInTheirFixedOrder)
{
    // Adding a shader to the catalogue without registering its program, or the reverse, fails
    // here. The mask program is named apart because it is not among the shaders.
    std::vector<std::string> expected = {"ShadingMask"};
    for (const Shader& shader : AllShaders())
        expected.push_back(shader.name);
    const std::vector<std::string> names = ProgramNames();
    ASSERT_THAT(names, testing::UnorderedElementsAreArray(expected));

    // Has to stop the test on a mismatch, as the lines below index up to 71. These samples catch a
    // program put in or taken out before them, since that shifts every later index.
    ASSERT_EQ(names.size(), 72u);
    EXPECT_EQ(names[0], "ASCCombined");
    EXPECT_EQ(names[50], "ULVARAAutoColorMatch");
    EXPECT_EQ(names[63], "PrimaryRGBCurves");
    EXPECT_EQ(names[71], "Wheels");
}

TEST(Programs, AreOnePreludeAndTheirOwnCodeInPiecesOf21Lines)
{
    const auto programs = Programs();
    const std::string first = programs[0].GetText();
    // Cuts the prelude out of the first program, up to the end of the line that declares wwzz. If
    // that declaration is not found, the whole first program counts as the prelude and the other
    // programs fail the comparison below.
    const std::string prelude = first.substr(0, first.find('\n', first.find("float4 wwzz(")));

    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        for (const std::string& piece : program.pieces) {
            // Every piece but the last has exactly 21 lines: a text of 50 comes as 21, 21 and 8.
            // The last is recognised by its address, not its content. The newline at each end
            // keeps a line from being split between two pieces.
            const auto lines = std::count(piece.begin(), piece.end(), '\n');
            ASSERT_TRUE(piece.ends_with('\n'));
            ASSERT_TRUE(&piece == &program.pieces.back() ? lines <= 21 : lines == 21);
        }
        const std::string text = program.GetText();
        EXPECT_TRUE(text.starts_with(prelude));
        // Rejects tabs and carriage returns and, where char is signed, every byte outside ASCII,
        // since those are negative there.
        EXPECT_TRUE(
            std::all_of(text.begin(), text.end(), [](char c) { return c == '\n' || c >= ' '; }));

        std::vector<std::string> directives;
        std::istringstream lines(text);
        // A # anywhere in a line makes it count, so indented directives and macros are caught too.
        // The #line directives are left out.
        for (std::string line; std::getline(lines, line);)
            if (line.find('#') != line.npos && !line.starts_with("#line "))
                directives.push_back(line);
        // The same list, in the same order, has to fit every program. A kernel that brings in a
        // directive of its own therefore fails until it gets an exception like the one below.
        std::vector<std::string> expected = {"#pragma warning(once:4002)",
                                             "#if HX_OPENCL_SUPPORTS_16F",
                                             "#endif",
                                             "#if HX_OPENCL_SUPPORTS_16F",
                                             "#endif",
                                             "#pragma once",
                                             "#if HX_FRAMES_IN_BUFFERS",
                                             "#define FrameMemory __global const float4*",
                                             "#else",
                                             "#define FrameMemory __read_only image2d_t",
                                             "#define FrameImage __read_only image2d_t",
                                             "#define MakeFrame(image, shape) (image)",
                                             "#endif",
                                             "#if HX_CUBES_IN_BUFFERS",
                                             "#define CubeTable __global const float4*",
                                             "#else",
                                             "#define CubeTable __read_only image3d_t",
                                             "#endif",
                                             "#if HX_CUBES_IN_BUFFERS",
                                             "#else",
                                             "#endif",
                                             "#if HX_FRAMES_IN_BUFFERS",
                                             "#else",
                                             "#endif"};
        // The one program with a kernel of its own for processors.
        if (program.name == "COMPOP_LUT3D")
            expected.insert(expected.end(),
                            {"#if HX_FRAMES_IN_BUFFERS && HX_CUBES_IN_BUFFERS", "#else", "#endif"});
        EXPECT_THAT(directives, testing::ElementsAreArray(expected));
    }
}

TEST(Programs, WithoutHalfFramesWriteSinglePrecisionWhateverTheFormat)
{
    const HX::DevicePtr& device = GpuWithoutHalfFrames();
    // Buffers and frame are all made on the device that runs the kernel, in place of the default
    // one.
    const GpuArray<float> colour({0.1f, 0.2f, 0.3f, 0.4f}, device), out({0, 0, 0, 0}, device);
    const KernelFrame source(Formulas::TestPicture(1, 1, 0), device);
    KernelCall("SolidFill", "ShaderKernel_SolidFill", device)
        .Add(out.Get(), colour.Get(), source.Get(), source.GetShape(), 1, 0, 1, 1)
        .Run(1, 1);
    // Red and blue change places, but nothing is calculated, so the comparison can be exact. A
    // result stored as half floats would not pass: 0.1 would become about 0.09998.
    EXPECT_THAT(out.Read(), testing::ElementsAre(0.3f, 0.2f, 0.1f, 0.4f));
}

// One test per program, so that a failed build is reported under the program's name and does not
// hide the others.
class Program : public testing::TestWithParam<std::string>
{};

// The tests that run the kernels build them with half frames.
TEST_P(Program, BuildsWithoutHalfFrames)
{
    EXPECT_NE(GpuWithoutHalfFrames()->FindModule(GetParam()), nullptr);
}

// The names are used unchanged as test names, so each program's must be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, Program, testing::ValuesIn(ProgramNames()),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace Testing
