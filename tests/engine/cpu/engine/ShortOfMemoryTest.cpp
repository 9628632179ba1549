// Renders that memory runs short for, at each of their allocations in turn: the engine fails with
// the code of the step, leaves the mark of memory on the rendering thread, throws nothing and
// leaves the output alone; a failure of the program's own keeps its code and leaves no mark.
#include "engine/foundation/memory/AlignedMalloc.h"
#include "engine/framebuffer/pipeline/CUlPipelinePath.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/script/catalogue/CUlShaderManager.h"
#include "platform/core/AllocationFailures.h"
#include "tests/engine/cpu/engine/EngineRig.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/Scratch.h"

#include <cstdlib>
#include <string>

namespace Testing {
namespace {

using Engine = Kestrine::CUlCPUCompositingEngine;

class ShortOfMemory : public EngineRig
{
protected:
    ShortOfMemory()
    {
        WriteFile(mFolder / "cube.cube", "LUT_3D_SIZE 2\n0 0 0\n0.9 0.1 0\n0 1 0.2\n1 1 0\n"
                                         "0 0 1\n1 0 1\n0.1 1 1\n1 1 1\n");
        auto& grading = gradings.emplace_back(
            Kestrine::CUlGradingParamStorage::Ref::Adopt(new Kestrine::CUlGradingParamStorage));
        auto layer = std::make_unique<Kestrine::CUlShaderParamStorage>("ASC-Combined");
        layer->SetNumber("slope.x", 1.2);
        layer->SetNumber("power.z", 0.8);
        grading->AppendShader(std::move(layer));
        provider.SetGrading(grading->GetName(), grading.Get());
        mGrading = grading->GetName().GetText();
    }

    /// Programs that make work frames, row buffers, warps, LUTs and grading layers.
    std::vector<std::string> Programs() const
    {
        const std::string cube = (mFolder / "cube.cube").string();
        return {"frame|*flip",
                "frame|*push|*flip|*pop|*fade 0.25",
                "frame|*push|*flipv|*pop|*over",
                "frame|*stretchleft 0.5",
                "frame|" + cube + "|*lut",
                "frame|" + mGrading,
                "frame|" + mGrading + "|*push|*flip|*pop|*overp"};
    }

    std::vector<float> Untouched() const { return std::vector<float>(7 * 5 * 4, 9.0f); }

    const std::unique_ptr<CUlComplexFrameBuffer> mFrame = AddFrame("frame");
    ScratchFolder mFolder;
    std::string mGrading;
};

TEST_F(ShortOfMemory, AFrameThatCannotBeHadFailsTheRenderAndLeavesTheMarkOfMemory)
{
    for (const std::string& program : Programs()) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(Render(CUlString(program.c_str())));
        output = MakeFrame(7, 5, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
        const vodurav::utility::AllocationWatch memory;
        SetAllocationHooks([](size_t) -> void* { return nullptr; }, std::free);
        const bool rendered = Render(CUlString(program.c_str()), 7, 5, output.get());
        SetAllocationHooks(nullptr, nullptr);
        EXPECT_FALSE(rendered);
        EXPECT_TRUE(memory.SawFailure());
        EXPECT_NE(engine.GetLastError(), 0u);
        EXPECT_EQ(PixelsOf(*output), Untouched());
    }
    // Without memory a program's own fault is still reported as such.
    SetAllocationHooks([](size_t) -> void* { return nullptr; }, std::free);
    const bool rendered = Render("frame|*nothing", 7, 5, output.get());
    SetAllocationHooks(nullptr, nullptr);
    EXPECT_FALSE(rendered);
    EXPECT_EQ(engine.GetLastError(), Engine::kUnknownOperator);
    // Memory that ran out in the renders before is theirs: a LUT that does not load, in a render
    // with memory to spare, is that and not memory.
    WriteFile(mFolder / "text.cube", "no table here\n");
    const vodurav::utility::AllocationWatch memory;
    EXPECT_FALSE(Render(CUlString(("frame|" + (mFolder / "text.cube").string()).c_str()), 7, 5,
                        output.get()));
    EXPECT_EQ(engine.GetLastError(), Engine::kLutNotLoadable);
    EXPECT_FALSE(memory.SawFailure());
}

TEST_F(ShortOfMemory, EachAllocationOfARenderThatFailsEndsItShortOfMemoryOrNotAtAll)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer's allocator stands in for the one that fails on purpose";
    }
    for (const std::string& program : Programs()) {
        SCOPED_TRACE(program);
        const CUlString text(program.c_str());
        ASSERT_TRUE(Render(text));
        const std::vector<float> whole = PixelsOf(*output);
        bool reachedTheEnd = false;
        for (int failing = 0; !reachedTheEnd; ++failing) {
            SCOPED_TRACE(failing);
            output = MakeFrame(7, 5, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
            const uint32_t size[2] = {7, 5};
            const vodurav::utility::AllocationWatch memory;
            tAllocationsBeforeFailure = failing;
            bool rendered = false;
            EXPECT_NO_THROW(rendered = engine.RenderCompositingProgram(
                                text, &provider, size, size, nullptr, output.get(), nullptr,
                                nullptr, false, 0, false, 1.0, 1));
            reachedTheEnd = tAllocationsBeforeFailure >= 0;
            tAllocationsBeforeFailure = -1;
            if (rendered) {
                EXPECT_EQ(PixelsOf(*output), whole);
            } else {
                EXPECT_TRUE(memory.SawFailure());
                EXPECT_NE(engine.GetLastError(), 0u);
                EXPECT_EQ(PixelsOf(*output), Untouched());
            }
            ASSERT_LT(failing, 100000);
        }
    }
}

/// Fails the engine allocation at zero of the countdown, as the test program's operator new does
/// for its own. Through the engine's hooks it fails under a sanitizer too.
thread_local int tEngineAllocationsBeforeFailure = -1;

void* CountedAllocate(size_t size)
{
    if (tEngineAllocationsBeforeFailure >= 0 && tEngineAllocationsBeforeFailure-- == 0)
        return nullptr;
    return std::malloc(size);
}

/// The fixture's cube of size 2 over one pixel: trilinear between its eight corners, the red
/// index running fastest. Alpha passes.
Rgba ThroughTheCube(const Rgba& p)
{
    static constexpr float kCorners[8][3] = {{0, 0, 0}, {0.9f, 0.1f, 0}, {0, 1, 0.2f}, {1, 1, 0},
                                             {0, 0, 1}, {1, 0, 1},       {0.1f, 1, 1}, {1, 1, 1}};
    Rgba out{0, 0, 0, p[3]};
    for (int corner = 0; corner < 8; ++corner) {
        float weight = 1;
        for (size_t axis = 0; axis < 3; ++axis)
            weight *= (corner >> axis & 1) ? p[axis] : 1 - p[axis];
        for (size_t c = 0; c < 3; ++c)
            out[c] += weight * kCorners[corner][c];
    }
    return out;
}

// A layer whose LUT file could not be read for want of memory shows no bad texture: the render
// that met the shortage fails with its mark, and the next one, with memory, builds the layer again
// and applies the LUT. Each engine is new, and each cube file too, so that every try loads it.
TEST_F(ShortOfMemory, ALayerBuiltShortOfMemoryIsBuiltAgainOnceThereIsMemory)
{
    struct
    {
        const char* name;
        bool engineMemory; ///< else the operator new of the test program
        bool askedFirst;   ///< whether the output is written into, asked short of memory
    } const cases[] = {
        {"engine memory, render", true, false},
        {"operator new, render", false, false},
        {"engine memory, asked before the render", true, true},
        {"operator new, asked before the render", false, true},
    };
    const auto expectTheCube = [&](const CUlComplexFrameBuffer& frame) {
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x < 7; ++x) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                ExpectNear(PixelOf(frame, x, y), ThroughTheCube(Pattern(x, y)), 1e-5f);
            }
    };
    const std::string cube = ReadFile(mFolder / "cube.cube");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.engineMemory && !kAllocationsCanFail)
            continue;
        bool reachedTheEnd = false;
        for (int failing = 0; !reachedTheEnd; ++failing) {
            SCOPED_TRACE(failing);
            const auto file = mFolder / ("try" + std::to_string(failing) + ".cube");
            WriteFile(file, cube);
            auto& grading = gradings.emplace_back(
                Kestrine::CUlGradingParamStorage::Ref::Adopt(new Kestrine::CUlGradingParamStorage));
            auto layer = std::make_unique<Kestrine::CUlShaderParamStorage>("LUT");
            layer->SetText("LUT", file.string());
            grading->AppendShader(std::move(layer));
            provider.SetGrading(grading->GetName(), grading.Get());
            const CUlString program = "frame|" + grading->GetName();
            const uint32_t size[2] = {7, 5};
            Engine fresh;
            fresh.SetWritesIntoOutput(c.askedFirst);
            const auto render = [&] {
                return fresh.RenderCompositingProgram(program, &provider, size, size, nullptr,
                                                      output.get(), nullptr, nullptr, false, 0,
                                                      false, 1.0, 1);
            };
            output = MakeFrame(7, 5, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });

            const vodurav::utility::AllocationWatch memory;
            if (c.engineMemory) {
                SetAllocationHooks(CountedAllocate, std::free);
                tEngineAllocationsBeforeFailure = failing;
            } else {
                tAllocationsBeforeFailure = failing;
            }
            bool rendered = false;
            if (c.askedFirst) {
                // The question may let the shortage through: its caller reports it.
                try {
                    fresh.WritesIntoOutput(program, provider, *output, nullptr, 1.0);
                } catch (const std::bad_alloc&) {}
            } else {
                EXPECT_NO_THROW(rendered = render());
            }
            reachedTheEnd =
                (c.engineMemory ? tEngineAllocationsBeforeFailure : tAllocationsBeforeFailure) >= 0;
            tEngineAllocationsBeforeFailure = tAllocationsBeforeFailure = -1;
            if (c.engineMemory)
                SetAllocationHooks(nullptr, nullptr);
            if (rendered) {
                expectTheCube(*output);
            } else if (!c.askedFirst) {
                EXPECT_TRUE(memory.SawFailure());
                EXPECT_NE(fresh.GetLastError(), 0u);
                EXPECT_EQ(PixelsOf(*output), Untouched());
            }

            ASSERT_TRUE(render());
            EXPECT_EQ(fresh.GetLastErrorDetail(), 0u) << "no texture is bad";
            expectTheCube(*output);
            ASSERT_LT(failing, 100000);
        }
    }
}

// A template read for want of memory without all of it is not kept for the process: the render
// that met the shortage fails with its mark, and the next one reads the template again and runs
// its script. Each try has a template of its own, read for the first time.
TEST_F(ShortOfMemory, ATemplateReadShortOfMemoryIsReadAgainOnceThereIsMemory)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer's allocator stands in for the one that fails on purpose";
    }
    // The catalogue's folder of test templates.
    const auto folder = ProcessScratch() / "templates" / "Test";
    const auto doubledRed = [](uint32_t x, uint32_t y) {
        Rgba p = Pattern(x, y);
        p[0] *= 2;
        return p;
    };
    bool reachedTheEnd = false;
    for (int failing = 0; !reachedTheEnd; ++failing) {
        SCOPED_TRACE(failing);
        const std::string name = "TestOnce" + std::to_string(failing);
        WriteFile(folder / (name + ".ultp"),
                  "<shader name=" + name + " passes=\"Gain\">\n<extern name=\"Strength\" " +
                      "default=2>\n<extern name=\"gain\" default=\"1,1,1,1\">\n<ULVARAScript>\n" +
                      "gain.x = (gain.x * Strength.x);\n</ULVARAScript>\n");
        CUlShaderManager::GetInstance().Scan();
        auto& grading = gradings.emplace_back(
            Kestrine::CUlGradingParamStorage::Ref::Adopt(new Kestrine::CUlGradingParamStorage));
        grading->AppendShader(std::make_unique<Kestrine::CUlShaderParamStorage>(name.c_str()));
        provider.SetGrading(grading->GetName(), grading.Get());
        const CUlString program = "frame|" + grading->GetName();
        const uint32_t size[2] = {7, 5};
        Engine fresh;
        const auto render = [&] {
            return fresh.RenderCompositingProgram(program, &provider, size, size, nullptr,
                                                  output.get(), nullptr, nullptr, false, 0, false,
                                                  1.0, 1);
        };
        output = MakeFrame(7, 5, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
        const vodurav::utility::AllocationWatch memory;
        tAllocationsBeforeFailure = failing;
        bool rendered = false;
        EXPECT_NO_THROW(rendered = render());
        reachedTheEnd = tAllocationsBeforeFailure >= 0;
        tAllocationsBeforeFailure = -1;
        if (!rendered) {
            EXPECT_TRUE(memory.SawFailure());
            EXPECT_EQ(PixelsOf(*output), Untouched());
        }
        ASSERT_TRUE(render());
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x < 7; ++x) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                ExpectNear(PixelOf(*output, x, y), doubledRed(x, y), 1e-6f);
            }
        ASSERT_LT(failing, 100000);
    }
}

// A hidden group builds no layers, and so is built again at each render. A build that memory ran
// out in the middle of leaves none of its layers to a later render, which would run the first
// layers of the group.
TEST_F(ShortOfMemory, ABuildThatThrowsLeavesNoLayers)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer's allocator stands in for the one that fails on purpose";
    }
    auto& grading = gradings.emplace_back(
        Kestrine::CUlGradingParamStorage::Ref::Adopt(new Kestrine::CUlGradingParamStorage));
    grading->AppendShader(std::make_unique<Kestrine::CUlShaderParamStorage>("__GroupBegin"));
    auto gain = std::make_unique<Kestrine::CUlShaderParamStorage>("TestGain");
    gain->SetNumber("gain.x", 3);
    grading->AppendShader(std::move(gain));
    grading->AppendShader(std::make_unique<Kestrine::CUlShaderParamStorage>("TestGain"));
    auto end = std::make_unique<Kestrine::CUlShaderParamStorage>("__GroupEnd");
    end->SetVisible(false);
    grading->AppendShader(std::move(end));
    provider.SetGrading(grading->GetName(), grading.Get());
    const CUlString program = "frame|" + grading->GetName();
    const uint32_t size[2] = {7, 5};
    output = MakeFrame(7, 5, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    bool reachedTheEnd = false;
    for (int failing = 0; !reachedTheEnd; ++failing) {
        SCOPED_TRACE(failing);
        Engine fresh;
        const auto render = [&] {
            return fresh.RenderCompositingProgram(program, &provider, size, size, nullptr,
                                                  output.get(), nullptr, nullptr, false, 0, false,
                                                  1.0, 1);
        };
        ASSERT_TRUE(render()) << fresh.GetLastError();
        tAllocationsBeforeFailure = failing;
        EXPECT_NO_THROW(render());
        reachedTheEnd = tAllocationsBeforeFailure >= 0;
        tAllocationsBeforeFailure = -1;
        ASSERT_TRUE(render());
        EXPECT_EQ(PixelsOf(*output), PixelsOf(*mFrame)) << "the group stays hidden";
        ASSERT_LT(failing, 100000);
    }
}

// A frame's log that memory runs short for while it is copied goes on without the steps it could
// not copy, and so must leave no mark: a render that goes on and then fails for a reason of its
// own keeps that reason's code.
TEST(ShortOfMemoryLog, ACopyThatGoesOnWithoutStepsLeavesNoMark)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer's allocator stands in for the one that fails on purpose";
    }
    bool reachedTheEnd = false;
    for (int failing = 0; !reachedTheEnd; ++failing) {
        SCOPED_TRACE(failing);
        CUlPipelinePath path, earlier;
        path.AppendText("C");
        earlier.AppendText("A");
        earlier.AppendText("B");
        const vodurav::utility::AllocationWatch memory;
        tAllocationsBeforeFailure = failing;
        EXPECT_NO_THROW(path.PrependCopy(earlier));
        reachedTheEnd = tAllocationsBeforeFailure >= 0;
        tAllocationsBeforeFailure = -1;
        CUlString text;
        path.ToString(text);
        const std::string log = text.GetText();
        // A step that could not be copied is skipped; the rest keep their order.
        EXPECT_TRUE(log == "C\n" || log == "A\nC\n" || log == "B\nC\n" || log == "A\nB\nC\n")
            << log;
        EXPECT_EQ(log == "A\nB\nC\n", reachedTheEnd);
        EXPECT_FALSE(memory.SawFailure());
        ASSERT_LT(failing, 100);
    }
}

} // namespace
} // namespace Testing
