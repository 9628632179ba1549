// The GPU engine's render as a whole: failures that leave the frame as it was, the provider's
// frames never written, readouts of real pixels, gradings that are edited or die, memory that
// stays flat while a look plays, and engines on several threads.
#include "engine/foundation/memory/AlignedMalloc.h"
#include "engine/gpu/engine/RunGPUShaderKernel.h"
#include "engine/look/program/CUlSimpleCompDataProvider.h"
#include "engine/look/program/FadeShaderChain.h"
#include "engine/mask/model/CContour.h"
#include "engine/mask/model/CPointPair.h"
#include "engine/mask/model/CUlShadingMask.h"
#include "engine/script/language/CUlScriptParser.h"
#include "platform/abi/Suites.h"
#include "platform/core/AllocationFailures.h"
#include "tests/engine/gpu/engine/GpuEngineRig.h"
#include "tests/support/Scratch.h"

#include <cstdlib>
#include <thread>

namespace Testing {
namespace {

using Formulas::Picture;

constexpr uint32_t kNoSequence = Kestrine::DIvOROreveredevoDiduzi::kNoSequence;

/// As the device stores them: B, G, R, A.
std::vector<float> ReadDeviceFrameFloats(const TV::VideoFrameRef& frame)
{
    const SvRect bounds = frame->GetBounds();
    std::vector<float> floats(size_t(bounds.right) * bounds.bottom * 4);
    Require(HX::DownloadRows(frame, floats.data(), bounds.right * 16));
    return floats;
}

Picture AsPicture(const CUlComplexFrameBuffer& frame)
{
    return Picture::Make(int(frame.GetWidth()), int(frame.GetHeight()), [&](int x, int y) {
        const Rgba p = PixelOf(frame, uint32_t(x), uint32_t(y));
        return Formulas::Vec(p[0], p[1], p[2], p[3]);
    });
}

/// Programs run straight on the engine, over a device frame that the provider owns.
class GpuProgram : public GpuEngineRig
{
protected:
    /// A grading of the provider, by its name.
    CUlString AddGrading(const std::vector<SLayer>& layers)
    {
        const auto& key = keys.emplace_back(MakeKey(layers));
        provider.SetGrading(key->GetName(), key.Get());
        return key->GetName();
    }

    bool Run(const CUlString& program, TV::VideoFrameRef& result)
    {
        result = input;
        return gpu.RenderCompositingProgram(program, &provider, result, kNoSequence, 1, 1);
    }

    void SetUp() override { provider.SetVideoFrame("frame", &input); }

    const Picture source = AsPicture(*frame);
    const TV::VideoFrameRef input = MakeDeviceFrame(source);
    CUlSimpleCompDataProvider provider;
    std::vector<CUlGradingParamStorage::Ref> keys;
};

TEST_F(GpuProgram, AFailingStepAnswersFalseAndLeavesTheFrameAsItWas)
{
    const CUlString gain = AddGrading({{"ASC-Combined", {{"slope.x", 2}}}});
    const CUlString missingLut = AddGrading({{"LUT", {}, {{"LUT", "no such file.cube"}}}});
    const CUlString colourSpace = AddGrading({{"ULVARA.ColorSpace", {{"InputCurve", 2}}}});
    const CUlString programs[] = {
        "frame|" + gain + "|" + missingLut, // a texture that does not load: no kernel for its step
        "frame|" + colourSpace,             // a type without a GPU form
        "frame|*over",                      // an operator without a GPU form
        "frame|*fade 0.5",                  // too few operands
        "frame|frame|*lut",                 // the top is no LUT
        "frame|no such file.cube",          // a LUT that does not load
        "frame|*pop",
        "*push",
        "frame|" + gain + "|no such grading",
    };
    for (const CUlString& program : programs) {
        SCOPED_TRACE(program.View());
        TV::VideoFrameRef result;
        EXPECT_FALSE(Run(program, result));
        EXPECT_EQ(result.Get(), input.Get());
        EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(input), source, 0));
    }
}

TEST_F(GpuProgram, TheProvidersFrameIsNeverWritten)
{
    // A layer that runs nothing hands its input on; the next grading must still copy it.
    const CUlString nothing = AddGrading({{"LUT"}});
    const CUlString gain = AddGrading({{"ASC-Combined", {{"slope.x", 2}}}});
    for (const CUlString& program :
         {"frame|" + nothing + "|" + gain, "frame|" + nothing + "|frame|*fade 0.5",
          "frame|*push|" + gain + "|*pop|*fade 0.3"}) {
        SCOPED_TRACE(program.View());
        TV::VideoFrameRef result;
        ASSERT_TRUE(Run(program, result));
        EXPECT_NE(result.Get(), input.Get());
        EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(input), source, 0));
    }
    TV::VideoFrameRef result;
    ASSERT_TRUE(Run("frame|" + nothing, result));
    EXPECT_EQ(result.Get(), input.Get());
}

TEST_F(GpuProgram, PlaceholdersAndSharedEntriesRunNothing)
{
    const CUlString gain = AddGrading({{"ASC-Combined", {{"slope.x", 2}}}});
    AddGrading({{"ASC-Combined", {{"slope.y", 2}}}});
    const CUlString unused = "*look";
    provider.SetGrading(unused, keys.back().Get());
    const struct
    {
        CUlString program;
        bool sameFrame; ///< the result is the provider's frame itself
    } cases[] = {
        {"", true},
        {"||", true},
        {"?", true},
        {"frame", true},
        {"*MASK 3|frame|*mask", true},
        {"frame|*push|*pop|*fade 0.5", true},
        {"frame|?|*fade 0.5", true},
        {"?|frame|*fade 0.5", true},
        {"frame|frame|*fade 0.5", false},
        {"frame|" + gain + "!", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.View());
        TV::VideoFrameRef result;
        ASSERT_TRUE(Run(c.program, result));
        EXPECT_EQ(result.Get() == input.Get(), c.sameFrame);
        EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(input), source, 0));
    }
    // A run that uses it keeps an operator under any name; the next run drops it.
    TV::VideoFrameRef result;
    ASSERT_TRUE(Run("frame|" + unused, result));
    EXPECT_TRUE(gpu.FindOperator(unused.View()));
    ASSERT_TRUE(Run("frame", result));
    EXPECT_FALSE(gpu.FindOperator(unused.View()));
    EXPECT_TRUE(gpu.FindOperator(gain.View()));
}

TEST_F(GpuProgram, TheLutOperatorGivesTheCpusPicture)
{
    ScratchFolder folder;
    std::string cube = "LUT_3D_SIZE 9\n";
    for (const Formulas::Vec& entry : Formulas::TestCube(9).pixels)
        cube += fmt::format("{:.9g} {:.9g} {:.9g}\n", entry.x, entry.y, entry.z);
    std::string table = "LUT_1D_SIZE 17\n";
    for (int i = 0; i < 17; ++i)
        table += fmt::format("{} {} {}\n", std::pow(i / 16.0, 0.8), 0.1 + 0.8 * i / 16.0,
                             std::pow(i / 16.0, 1.3));
    for (const auto& [name, text] :
         {std::pair{"cube.cube", cube}, std::pair{"table.cube", table}}) {
        SCOPED_TRACE(name);
        WriteFile(folder / name, text);
        Kestrine::CUl3DLUT lut;
        ASSERT_TRUE(lut.LoadFromFile((folder / name).c_str()));
        provider.SetLut("camera", &lut);
        CUlSimpleCompDataProvider cpuProvider;
        cpuProvider.AddFrameBuffer("frame", frame.get());
        cpuProvider.SetLut("camera", &lut);
        const auto expected = Unwritten();
        const uint32_t size[2] = {kWidth, kHeight};
        ASSERT_TRUE(cpu.RenderCompositingProgram("frame|camera|*lut", &cpuProvider, size, size,
                                                 nullptr, expected.get(), nullptr, nullptr, false,
                                                 0, false, 1, 1));
        TV::VideoFrameRef result;
        ASSERT_TRUE(Run("frame|camera|*lut", result));
        EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(result), AsPicture(*expected), 3e-3));
        EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(input), source, 0));
    }
}

/// A host whose sequence is twice the frame's size, square, with the frame at (10, 4) in it.
struct SSequenceHost
{
    static constexpr int32_t kFrameWidth = 37, kFrameHeight = 19;

    static SuiteResult GetFrameRect(uint32_t sequence, SvRect* rect)
    {
        EXPECT_EQ(sequence, 7u);
        *rect = {0, 0, 2 * kFrameWidth, 2 * kFrameHeight};
        return kSuiteOk;
    }
    static SuiteResult GetPixelAspectRatio(uint32_t, uint32_t* numerator, uint32_t* denominator)
    {
        *numerator = *denominator = 1;
        return kSuiteOk;
    }
    static SuiteResult Acquire(const char* name, int32_t version, const void** suite)
    {
        static const SequenceInfoSuite kSequence{GetFrameRect, GetPixelAspectRatio};
        if (std::string_view(name) != SequenceInfoSuite::kName ||
            version != SequenceInfoSuite::kVersion)
            return kSuiteNotFound;
        *suite = &kSequence;
        ++acquired;
        return kSuiteOk;
    }
    static SuiteResult Release(const char*, int32_t)
    {
        ++released;
        return kSuiteOk;
    }

    static inline int acquired = 0, released = 0;
    const BasicSuite basic{Acquire, Release};
};

TEST_F(GpuProgram, MasksMapToTheHostsSequence)
{
    // In the sequence's pixels; drawn into the frame it lies (10, 4) over, as the mapping says.
    const auto maskAt = [](double dx, double dy, double width, double height) {
        auto mask = Kestrine::MakeSharedRef<Kestrine::CUlShadingMask>();
        for (const auto& [x, y] : {std::pair{6.0, 3.0}, {20.0, 2.5}, {25.0, 12.0}, {9.0, 15.0}}) {
            Kestrine::CUlShadingMask::CContour::CPointPair point({x + dx, y + dy}, 0);
            point.SetKeys(0);
            mask->GetActiveContour()->AppendPoint(std::move(point));
        }
        mask->mWidth = width;
        mask->mHeight = height;
        return mask;
    };
    const auto render = [&](const Kestrine::CUlSharedRef<Kestrine::CUlShadingMask>& mask,
                            uint32_t sequence, const TV::VideoFrameRef& in) {
        const CUlString key = AddGrading({{"ASC-Combined", {{"slope.x", 2}}}});
        keys.back()->EditShader(0)->SetShadingMask(mask.Get());
        keys.back()->EditShader(0)->SetVectorMask(1);
        provider.SetVideoFrame("frame", &in);
        TV::VideoFrameRef result = in;
        EXPECT_TRUE(
            gpu.RenderCompositingProgram("frame|" + key, &provider, result, sequence, 1, 1));
        return ReadDeviceFrame(result);
    };
    TV::VideoFrameRef placed;
    Require(HX::CreateGPUVideoFrame(placed, Gpu(), HX::kPixelFormat_GPU_BGRA_4444_32f, kWidth,
                                    kHeight, {}, 0, {10, 4}));
    Require(HX::UploadRows(placed, ReadDeviceFrameFloats(input).data(), kWidth * 16));

    SSequenceHost host;
    gpu.SetBasicSuite(&host.basic);
    const Picture mapped = render(maskAt(0, 0, 2 * kWidth, 2 * kHeight), 7, placed);
    EXPECT_EQ(SSequenceHost::acquired, 1);
    EXPECT_EQ(SSequenceHost::released, 1);
    // Without a sequence the frame is the mask's whole reference.
    const Picture shifted = render(maskAt(10, 4, kWidth, kHeight), kNoSequence, placed);
    EXPECT_EQ(SSequenceHost::acquired, 1);
    EXPECT_TRUE(PicturesAgree(mapped, shifted, 1e-6));
    EXPECT_FALSE(PicturesAgree(mapped, source, 1e-3));
}

TEST_F(GpuProgram, AnEditedGradingIsRebuiltAndADeadOneIsDropped)
{
    const CUlString gain = AddGrading({{"ASC-Combined", {{"slope.x", 2}}}});
    TV::VideoFrameRef result;
    ASSERT_TRUE(Run("frame|" + gain, result));
    keys.back()->EditShader(0)->SetNumber("slope.x", 0.5);
    ASSERT_TRUE(Run("frame|" + gain, result));
    const Picture halved = Picture::Make(kWidth, kHeight, [&](int x, int y) {
        Formulas::Vec p = source.At(x, y);
        p.x *= 0.5;
        return p;
    });
    EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(result), halved, 1e-5));
    // A layer taken away goes with its shader, which the old layers named.
    auto doubled = std::make_unique<CUlShaderParamStorage>("ASC-Combined");
    doubled->SetNumber("slope.y", 2);
    keys.back()->AppendShader(std::move(doubled));
    ASSERT_TRUE(Run("frame|" + gain, result));
    keys.back()->RemoveShader(0);
    ASSERT_TRUE(Run("frame|" + gain, result));
    const Picture greener = Picture::Make(kWidth, kHeight, [&](int x, int y) {
        Formulas::Vec p = source.At(x, y);
        p.y *= 2;
        return p;
    });
    EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(result), greener, 1e-5));
    EXPECT_EQ(gpu.GetOperatorCount(), 3u);
    provider.SetGrading(gain, nullptr);
    keys.clear();
    EXPECT_EQ(gpu.GetOperatorCount(), 2u);
}

/// Fails the engine allocation at zero of the countdown.
thread_local int tEngineAllocationsBeforeFailure = -1;

void* CountedAllocate(size_t size)
{
    if (tEngineAllocationsBeforeFailure >= 0 && tEngineAllocationsBeforeFailure-- == 0)
        return nullptr;
    return std::malloc(size);
}

// A layer whose LUT file could not be read for want of memory is not kept: the render that met
// the shortage fails with the mark of memory, and the next one, with memory, loads the LUT. Each
// engine is new, and each cube file too, so that every try loads it.
TEST_F(GpuProgram, ALayerBuiltShortOfMemoryIsBuiltAgainOnceThereIsMemory)
{
    // Corners of (1 - r, b, g): trilinear between them is that formula everywhere.
    std::string cube = "LUT_3D_SIZE 2\n";
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                cube += fmt::format("{} {} {}\n", 1 - r, b, g);
    const Picture expected = Picture::Make(kWidth, kHeight, [&](int x, int y) {
        const Formulas::Vec p = source.At(x, y);
        return Formulas::Vec(1 - p.x, p.z, p.y, p.w);
    });
    ScratchFolder folder;
    bool reachedTheEnd = false;
    for (int failing = 0; !reachedTheEnd; ++failing) {
        SCOPED_TRACE(failing);
        const auto file = folder / ("try" + std::to_string(failing) + ".cube");
        WriteFile(file, cube);
        const CUlString lut = AddGrading({{"LUT", {}, {{"LUT", file.string()}}}});
        Kestrine::DIvOROreveredevoDiduzi fresh{Gpu()};
        const auto render = [&](TV::VideoFrameRef& result) {
            result = input;
            return fresh.RenderCompositingProgram("frame|" + lut, &provider, result, kNoSequence, 1,
                                                  1);
        };
        TV::VideoFrameRef result;
        const vodurav::utility::AllocationWatch memory;
        SetAllocationHooks(CountedAllocate, std::free);
        tEngineAllocationsBeforeFailure = failing;
        const bool rendered = render(result);
        reachedTheEnd = tEngineAllocationsBeforeFailure >= 0;
        tEngineAllocationsBeforeFailure = -1;
        SetAllocationHooks(nullptr, nullptr);
        if (rendered) {
            EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(result), expected, 1e-5));
        } else {
            EXPECT_TRUE(memory.SawFailure());
            EXPECT_EQ(result.Get(), input.Get());
        }
        ASSERT_TRUE(render(result));
        EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(result), expected, 1e-5));
        ASSERT_LT(failing, 10000);
    }
}

TEST_F(GpuEngineRig, ReadoutsAreRealPixelsUpToTheEdges)
{
    const auto look = CGrading::Create(2, MakeKey({{"ASC-Combined", {{"slope.y", 1.5}}}}));
    std::vector<Kestrine::SGradingReadout> readouts;
    for (const double x : {0.0, 0.4, 1.0})
        for (const double y : {0.0, 0.7, 1.0})
            readouts.push_back({.x = x, .y = y, .name = fmt::format("{} {}", x, y)});
    readouts.push_back({.x = 1.5, .y = 0.5, .name = "outside"});
    look->mGrading->EvaluateAt(0);
    const SRendered r = RenderBoth(*look, 0, &readouts, look->mGrading->GetCurrentKey(), 1);
    ASSERT_TRUE(r.cpuRendered && r.gpuRendered);
    for (size_t i = 0; i + 1 < readouts.size(); ++i) {
        SCOPED_TRACE(readouts[i].name.View());
        ASSERT_TRUE(lastGpuReadouts[i].answered);
        // The GPU counts the rows from the bottom, and the picture went up upside down: at the
        // edges both engines read the same row, and in between each rounds its own way.
        const double x = readouts[i].x, y = readouts[i].y;
        const auto column = std::min(uint32_t(std::floor(kWidth * x + 0.5)), kWidth - 1);
        const auto fromBottom =
            std::min(uint32_t(std::floor(kHeight * (1 - y) + 0.5)), kHeight - 1);
        const Rgba p = ParityPixel(column, kHeight - 1 - fromBottom);
        ExpectNear(lastGpuReadouts[i].value, {p[0], p[1] * 1.5f, p[2], p[3]}, 1e-5f);
        if (y == 0 || y == 1)
            ExpectNear(lastGpuReadouts[i].value, readouts[i].value, 1e-5f);
    }
    EXPECT_FALSE(lastGpuReadouts.back().answered);
}

TEST_F(GpuEngineRig, MemoryStaysFlatWhileALookPlays)
{
    const auto look = CGrading::Create(
        2, MakeKey({{"BasicCorrection", {{"Exposure", 0.5}}}, {"ASC-Combined", {{"slope.x", 0.8}}}},
                   0));
    look->mGrading->PutKey(MakeKey(
        {{"BasicCorrection", {{"Exposure", -0.5}}}, {"ASC-Combined", {{"slope.x", 1.4}}}}, 100));
    auto output = Unwritten();
    const auto render = [&](double time) {
        look->mGrading->EvaluateAt(time);
        ASSERT_TRUE(Kestrine::RenderGrading(
            gpu, {.look = *look, .time = time, .frame = *frame, .output = *output}));
    };
    for (int i = 0; i < 20; ++i)
        render(i * 0.1);
    const HX::DeviceStatistics warm = Gpu()->GetStatistics();
    const size_t operators = gpu.GetOperatorCount();
    for (int i = 20; i < 1000; ++i)
        render(i * 0.1);
    EXPECT_EQ(Gpu()->GetStatistics(), warm);
    // The two built-ins and one for each key of the look.
    EXPECT_EQ(operators, 4u);
    EXPECT_EQ(gpu.GetOperatorCount(), operators);
}

TEST_F(GpuEngineRig, TwoEnginesOnTwoThreadsAgree)
{
    const auto look = CGrading::Create(
        2, MakeKey({{"BasicCorrection", {{"Contrast", 30}}}, {"Wheels", {{"Midtones.y", 1.2}}}}));
    look->mGrading->EvaluateAt(0);
    const auto expected = Unwritten();
    ASSERT_TRUE(
        Kestrine::RenderGrading(cpu, {.look = *look, .frame = *frame, .output = *expected}));
    const auto renderMany = [&](std::unique_ptr<CUlComplexFrameBuffer>& last, bool& ok) {
        Kestrine::DIvOROreveredevoDiduzi engine(Gpu());
        last = Unwritten();
        ok = true;
        for (int i = 0; i < 20; ++i)
            ok = Kestrine::RenderGrading(engine,
                                         {.look = *look, .frame = *frame, .output = *last}) &&
                 ok;
    };
    std::unique_ptr<CUlComplexFrameBuffer> a, b;
    bool okA = false, okB = false;
    std::thread first([&] { renderMany(a, okA); }), second([&] { renderMany(b, okB); });
    first.join();
    second.join();
    ASSERT_TRUE(okA && okB);
    EXPECT_TRUE(PicturesAgree(AsPicture(*a), AsPicture(*b), 0));
    EXPECT_TRUE(PicturesAgree(AsPicture(*a), AsPicture(*expected), 3e-3));
}

// The engines ask for the masks at once: the first layer's is made on that first asking, and the
// second layer's is drawn by each of them. Under TSan this shows any unguarded write.
TEST_F(GpuEngineRig, EnginesOnSeveralThreadsShareAMaskedLook)
{
    for (int round = 0; round < 3; ++round) {
        const auto look = CGrading::Create(
            2, MakeKey({{"ASC-Combined", {{"slope.x", 1.6}}}, {"Vignette", {{"Vignette", -4}}}}));
        CUlGradingParamStorage& key = look->mGrading->EditKey(0);
        key.EditShader(0)->SetVectorMask(1);
        key.EditShader(1)->SetShadingMask(OffCentreMask().Get());
        key.EditShader(1)->SetVectorMask(2);
        look->mGrading->EvaluateAt(0);
        std::unique_ptr<CUlComplexFrameBuffer> a = Unwritten(), b = Unwritten(), c = Unwritten();
        bool okA = false, okB = false, okC = false;
        const auto render = [&](CUlComplexFrameBuffer& output, bool& ok) {
            Kestrine::DIvOROreveredevoDiduzi engine(Gpu());
            ok =
                Kestrine::RenderGrading(engine, {.look = *look, .frame = *frame, .output = output});
        };
        std::thread first([&] { render(*a, okA); }), second([&] { render(*b, okB); });
        std::thread third([&] {
            okC = Kestrine::RenderGrading(cpu, {.look = *look, .frame = *frame, .output = *c});
        });
        first.join();
        second.join();
        third.join();
        // The pictures themselves are held to the CPU's by the parity tests.
        const auto alone = Unwritten(), cpuAlone = Unwritten();
        ASSERT_TRUE(
            Kestrine::RenderGrading(gpu, {.look = *look, .frame = *frame, .output = *alone}));
        ASSERT_TRUE(
            Kestrine::RenderGrading(cpu, {.look = *look, .frame = *frame, .output = *cpuAlone}));
        ASSERT_TRUE(okA && okB && okC);
        EXPECT_TRUE(PicturesAgree(AsPicture(*a), AsPicture(*alone), 0));
        EXPECT_TRUE(PicturesAgree(AsPicture(*b), AsPicture(*alone), 0));
        EXPECT_TRUE(PicturesAgree(AsPicture(*c), AsPicture(*cpuAlone), 0));
    }
}

} // namespace
} // namespace Testing

namespace Testing {
namespace {

/// The chain of a layer, straight: which frame it writes, and that it never writes its input.
TEST_F(GpuEngineRig, TheChainWritesTheOutputItWasGivenOrNewFramesAndNeverItsInput)
{
    const Picture source = AsPicture(*frame);
    const TV::VideoFrameRef input = MakeDeviceFrame(source);
    CUlScriptParser variables;
    variables.DefineVariable("gain.x", nullptr, 2.0);
    for (const char* c : {"gain.y", "gain.z", "gain.w"})
        variables.DefineVariable(c, nullptr, 1.0);
    const Picture doubled = Picture::Make(kWidth, kHeight, [&](int x, int y) {
        Formulas::Vec p = source.At(x, y);
        p.x *= 2;
        return p;
    });
    const Picture quadrupled = Picture::Make(kWidth, kHeight, [&](int x, int y) {
        Formulas::Vec p = source.At(x, y);
        p.x *= 4;
        return p;
    });
    const CUlString gain = "Gain", twice[] = {"Gain", "gain"};
    const auto run = [&](TV::VideoFrameRef& output, std::span<const CUlString> steps,
                         const Kestrine::SShaderChainOptions& options = {}) {
        return Kestrine::RunGPUShaderKernel(gpu, output, input, steps, variables, options);
    };

    TV::VideoFrameRef output = MakeDeviceFrame(source);
    const TV::VideoFrameRef given = output;
    ASSERT_TRUE(run(output, {&gain, 1}));
    EXPECT_EQ(output.Get(), given.Get());
    EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(output), doubled, 1e-6));

    output = input;
    ASSERT_TRUE(run(output, {&gain, 1}));
    EXPECT_NE(output.Get(), input.Get());
    EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(output), doubled, 1e-6));

    output = given;
    ASSERT_TRUE(run(output, twice));
    EXPECT_NE(output.Get(), given.Get());
    EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(output), quadrupled, 1e-6));

    // Within 0.001 of full the opacity needs no blend; half way it fades.
    output = given;
    ASSERT_TRUE(run(output, {&gain, 1}, {.opacity = 0.9995f}));
    EXPECT_EQ(output.Get(), given.Get());
    ASSERT_TRUE(run(output, {&gain, 1}, {.opacity = 0.5f}));
    const Picture half = Picture::Make(kWidth, kHeight, [&](int x, int y) {
        Formulas::Vec p = source.At(x, y);
        p.x *= 1.5;
        return p;
    });
    EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(output), half, 1e-6));

    // The hash covers the punctuation; a blend needs a step; a flagged kernel needs its flags.
    const CUlString unknown = "ASCCombined", primary = "ULVARA.SimplePrimary";
    const TV::VideoFrameRef before = output;
    EXPECT_FALSE(run(output, {&unknown, 1}));
    EXPECT_FALSE(run(output, {}, {.opacity = 0.5f}));
    EXPECT_FALSE(run(output, {&primary, 1}));
    EXPECT_EQ(output.Get(), before.Get());
    EXPECT_TRUE(PicturesAgree(ReadDeviceFrame(input), source, 0));
}

} // namespace
} // namespace Testing
