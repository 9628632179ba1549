// Programs of frames, LUTs and built-in steps, from the first step to the output frame.
#include "engine/foundation/threads/CUlThread.h"
#include "engine/mask/framing/CUlFloatingWindow.h"
#include "engine/mask/framing/CUlFraming.h"
#include "engine/mask/framing/CUlPanAndScan.h"
#include "tests/engine/cpu/engine/EngineRig.h"
#include "tests/support/Scratch.h"
#include "tests/support_formulas/Formulas.h"

namespace Testing {
namespace {

using Engine = Kestrine::CUlCPUCompositingEngine;

// Each test starts with a registered 7 by 5 frame called "frame" and a copy of its pixels, so it
// can check both the rendered output and that the provider's picture is unchanged.
class Programs : public EngineRig
{
protected:
    // Goes by the output's own size, so it also fits the tests that render at 8 by 5 or 7 by 8.
    void ExpectOutputIs(const std::function<Rgba(uint32_t, uint32_t)>& expected)
    {
        for (uint32_t y = 0; y < output->GetHeight(); ++y)
            for (uint32_t x = 0; x < output->GetWidth(); ++x) {
                SCOPED_TRACE(fmt::format("pixel {}, {}", x, y));
                ExpectNear(PixelOf(*output, x, y), expected(x, y));
            }
    }

    // Returns the full path, which can be spliced into a program as an entry. The call inside is
    // qualified because this method hides the free function of the same name.
    CUlString WriteFile(const char* name, std::string_view text)
    {
        Testing::WriteFile(mFolder / name, text);
        return (mFolder / name).c_str();
    }

    // Members are initialised in the order of declaration, so the frame has to come before the
    // copy of its pixels.
    const std::unique_ptr<CUlComplexFrameBuffer> mFrame = AddFrame("frame");
    const std::vector<float> mOriginal = PixelsOf(*mFrame);
    ScratchFolder mFolder;
};

TEST_F(Programs, AProviderFrameAloneReachesTheOutputSharingItsPixels)
{
    // The empty entries between the bars are skipped and do not count as errors.
    ASSERT_TRUE(Render("||frame|"));
    EXPECT_EQ(PixelsOf(*output), mOriginal);
    // With no step to change the picture, the output takes over the frame's buffer instead of a
    // copy.
    EXPECT_EQ(output->GetSharedBuffer(), mFrame->GetSharedBuffer());
    EXPECT_EQ(engine.GetLastError(), 0u);
}

TEST_F(Programs, FlipsMirrorOrTurnTheFrameAndLeaveTheProvidersAndTheSavedCopyAlone)
{
    ASSERT_TRUE(Render("frame|*flip"));
    // The frame is 7 wide, so column 0 shows column 6 and column 3 stays where it is.
    ExpectOutputIs([](uint32_t x, uint32_t y) { return Pattern(6 - x, y); });
    // The operator is found whatever its case, and also under its longer name.
    for (const char* vertical : {"frame|*flipv", "frame|*FLIPV", "frame|*Flipvertically"}) {
        ASSERT_TRUE(Render(vertical)) << vertical;
        ExpectOutputIs([](uint32_t x, uint32_t y) { return Pattern(x, 4 - y); });
    }
    // The popped copy is the foreground; a fade of 1 shows it alone.
    ASSERT_TRUE(Render("frame|*push|*flip|*pop|*fade 1"));
    ExpectOutputIs(Pattern);
    // A fade of 0 shows the background, which is the flipped picture, so the flip did not reach
    // the copy saved before it.
    ASSERT_TRUE(Render("frame|*push|*flip|*pop|*fade 0"));
    ExpectOutputIs([](uint32_t x, uint32_t y) { return Pattern(6 - x, y); });
    EXPECT_EQ(PixelsOf(*mFrame), mOriginal);
    // On an empty stack a flip succeeds and does nothing, so the output keeps its fill of 9. The
    // error table below shows that "*noop" fails there.
    ASSERT_TRUE(Render("*flip"));
    ExpectOutputIs([](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
}

TEST_F(Programs, EveryErrorHasItsCodeAndLeavesTheOutputAlone)
{
    // A cube of size 2 needs 8 rows of three numbers; this one has two rows, the second with just
    // two numbers.
    WriteFile("broken.cube", "LUT_3D_SIZE 2\n0 0 0\n1 1\n");
    const CUlString cube = WriteFile("cube.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n"
                                                  "0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    const CUlString broken = (mFolder / "broken.cube").c_str();
    // This file is never written, so the path leads nowhere.
    const CUlString missing = (mFolder / "missing.cube").c_str();
    const struct
    {
        // The steps run in order: "*push|frame" fails although a frame follows. The same operator
        // can also fail in several ways: "*lut" has one code for a missing entry and others for an
        // entry that is no LUT, a damaged file and an absent file.
        CUlString program;
        uint32_t code;
    } cases[] = {
        {"", Engine::kNoProgramOrOutput},
        {"frame|*stretch left 0.5", Engine::kBadStretch},
        {"frame|*stretchleft 1.5", Engine::kBadStretch},
        {"*push|frame", Engine::kPushOnEmptyStack},
        {"frame|*pop", Engine::kPopOnEmptySavedStack},
        {"*fwindow1", Engine::kTooFewEntries},
        {"*lut", Engine::kTooFewEntries},
        {"frame|*nothing", Engine::kUnknownOperator},
        {"frame|*fwindow9", Engine::kUnknownFloatingWindow},
        {"*noop", Engine::kOperatorOnEmptyStack},
        {"frame|*over", Engine::kTooFewOperands},
        {"?|*stretchleft 0.5", Engine::kTooFewOperands},
        {"frame|" + cube + "|*over", Engine::kOperatorPassFailed},
        {"frame|frame|*lut", Engine::kNotALut},
        {"frame|" + broken + "|*lut", Engine::kLutNotLoadable},
        {"frame|" + missing + "|*lut", Engine::kNotAFile},
        {cube + "|*stretchleft 0.5", Engine::kNotAFile},
        {cube, Engine::kNoFrame},
    };
    // One engine runs all the cases, so each failure has to replace the code of the one before and
    // leave the engine usable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.GetText());
        EXPECT_FALSE(Render(c.program));
        EXPECT_EQ(engine.GetLastError(), c.code);
        ExpectOutputIs([](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    }
    // A successful render resets the error code to 0.
    EXPECT_TRUE(Render("frame"));
    EXPECT_EQ(engine.GetLastError(), 0u);
    const auto raw = AddFrame("raw");
    raw->GetSourceDescription().mIsRawBayer = true;
    EXPECT_FALSE(Render("raw")) << "undeveloped Bayer samples";
    EXPECT_EQ(engine.GetLastError(), Engine::kOperatorPassFailed);
    const uint32_t size[2] = {7, 5};
    // A program without an output frame gives the same code as an empty program.
    EXPECT_FALSE(engine.RenderCompositingProgram("frame", &provider, size, size, nullptr, nullptr,
                                                 nullptr, nullptr, false, 0, false, 1, 1));
    EXPECT_EQ(engine.GetLastError(), Engine::kNoProgramOrOutput);
    // A render area too large for memory: the stretched picture cannot be made, and the render
    // must not hand out the unstretched one.
    const auto wide = AddFrame("wide");
    // The pixel aspect forces a stretch, so the frame cannot simply be passed on as it is.
    wide->SetPixelAspect({2, 1});
    // 2^17 by 2^17 is 2^34 pixels, or 256 GiB at 16 bytes for a float RGBA pixel.
    const uint32_t huge[2] = {1u << 17, 1u << 17};
    auto into = MakeFrame(7, 5, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    EXPECT_FALSE(engine.RenderCompositingProgram("wide", &provider, huge, huge, nullptr, into.get(),
                                                 nullptr, nullptr, false, 0, false, 1, 1));
    EXPECT_EQ(engine.GetLastError(), Engine::kOperatorPassFailed);
    for (const float value : PixelsOf(*into))
        ASSERT_EQ(value, 9);
    EXPECT_EQ(PixelsOf(*mFrame), mOriginal);
}

TEST_F(Programs, TheBottomEntryIsTheResultAndPlaceholdersGiveWay)
{
    const auto other = AddFrame("other");
    // One changed pixel is enough to tell the two frames apart, so the comparison shows which of
    // them was returned.
    other->WritePixels(0, 0, 1, std::array<float, 4>{1, 1, 1, 1}.data());
    ASSERT_TRUE(Render("frame|other"));
    EXPECT_EQ(PixelsOf(*output), mOriginal);
    // With a placeholder as its background, "*over" hands on the frame unchanged.
    ASSERT_TRUE(Render("?|frame|*over"));
    EXPECT_EQ(PixelsOf(*output), mOriginal);
    // A placeholder left alone is no error: the render succeeds and writes nothing.
    ASSERT_TRUE(Render("?"));
    ExpectOutputIs([](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    ASSERT_TRUE(Render("*mask3"));
    ExpectOutputIs([](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
}

TEST_F(Programs, OperatorsSkipAnOperandThatWouldMeetItself)
{
    // A push followed by a pop puts the same operand on the stack twice, and combining it with
    // itself needs no pass. Naming the frame twice gives two separate entries, so that case costs
    // one. In the last case the colour goes over the popped copy, and the result then differs from
    // the frame below, which makes two passes.
    const struct
    {
        const char* program;
        uint32_t passes;
    } cases[] = {
        {"frame|*push|*pop|*over", 0},
        {"frame|frame|*over 1", 1},
        {"frame|*push|*noop|*pop|*over", 0},
        {"frame|*push|*pop|*noop|*over", 0},
        // Forced, the lists differ; but a "*noop" leaves the operand as it was, so once both are
        // realised they hold one operand again.
        {"frame|*push|*noop|*pop|*over!", 0},
        {"frame|*push|*pop|*noop 2|*fade! 0.5", 0},
        {"frame|*push|*pop|*rgb1,0,0,1|*over|*fade! 0.5", 2},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Render(c.program)) << c.program;
        // The count belongs to the latest render: it must be back at 0 right after a case that
        // used one pass.
        EXPECT_EQ(engine.GetPassCount(), c.passes) << c.program;
    }
}

TEST_F(Programs, AColourOverTheFrameCoversIt)
{
    // The colour's alpha is 1, so nothing of the frame remains, whatever its own alpha.
    ASSERT_TRUE(Render("frame|*rgb1,0,0,1|*over 1"));
    ExpectOutputIs([](uint32_t, uint32_t) { return Rgba{1, 0, 0, 1}; });
    ASSERT_TRUE(Render("frame|*rgb 0,1,0,0.5|*over 1"));
    ExpectOutputIs([](uint32_t x, uint32_t y) {
        const Rgba p = Pattern(x, y);
        // Each channel moves halfway to the colour, and alpha halfway to 1: a green of 0.2 becomes
        // 0.6, and an alpha of 0.4 becomes 0.7.
        return Rgba{p[0] * 0.5f, p[1] + (1 - p[1]) * 0.5f, p[2] * 0.5f, p[3] + (1 - p[3]) * 0.5f};
    });
}

TEST_F(Programs, AnOutputOfAnotherSizeReceivesTheResultCentred)
{
    auto larger = MakeFrame(11, 8, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    const uint32_t size[2] = {7, 5};
    ASSERT_TRUE(engine.RenderCompositingProgram("frame", &provider, size, size, nullptr,
                                                larger.get(), nullptr, nullptr, false, 0, false, 1,
                                                1));
    // The offset is (7 - 11) / 2 = -2 and (5 - 8) / 2 = -1, both truncated.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 11; ++x) {
            // The picture covers columns 2 to 8 and rows 1 to 5. Of the three spare rows one lies
            // above and two below, because the offset is truncated.
            const bool inside = x >= 2 && x < 9 && y >= 1 && y < 6;
            // The margin must be cleared to zero; the old fill of 9 may not show through.
            ExpectNear(PixelOf(*larger, x, y), inside ? Pattern(x - 2, y - 1) : Rgba{});
        }
}

TEST_F(Programs, ALutFileIsLoadedOnceAndAppliedByTheLutOperator)
{
    // A 1D table of three entries: the value 0.5 lies on the middle entry.
    const CUlString curve = WriteFile("curve.cube", "LUT_1D_SIZE 3\n0 0 0\n0.1 0.2 0.3\n1 1 1\n");
    const auto lut = [](float v, float middle) {
        // Linear interpolation on either side of the middle entry. With a middle of 0.1, the value
        // 0.25 gives 0.05 and 0.75 gives 0.1 + 0.25 * 2 * 0.9 = 0.55.
        return v < 0.5f ? v * 2 * middle : middle + (v - 0.5f) * 2 * (1 - middle);
    };
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(Render("frame|" + curve + "|*lut"));
        ExpectOutputIs([&](uint32_t x, uint32_t y) {
            const Rgba p = Pattern(x, y);
            return Rgba{lut(p[0], 0.1f), lut(p[1], 0.2f), lut(p[2], 0.3f), p[3]};
        });
        // The file is gone before the second run, which can succeed just because the engine kept
        // the table from the first. Removing it again after that run finds nothing and does no
        // harm.
        std::filesystem::remove(mFolder / "curve.cube");
    }
    EXPECT_EQ(PixelsOf(*mFrame), mOriginal);
}

TEST_F(Programs, AFloatingWindowKeepsThePictureBetweenItsEdges)
{
    auto window = Kestrine::MakeSharedRef<CUlFloatingWindow>();
    // The corners get 10, 17, 24 and 31, all different, so that swapped corners would change the
    // picture.
    for (uint32_t corner = 0; corner < 4; ++corner)
        window->SetCornerValue(corner, 10.0 + 7 * corner);
    provider.SetFloatingWindow(window->GetName(), window.Get());
    ASSERT_TRUE(Render("frame|" + window->GetName()));
    const auto edges = window->GetWindowEdges({7, 5}, false);
    using Formulas::Vec;
    Formulas::Inputs inputs{
        .source = Formulas::Picture::Make(7, 5,
                                          [](int x, int y) {
                                              const Rgba p = Pattern(uint32_t(x), uint32_t(y));
                                              return Vec(p[0], p[1], p[2], p[3]);
                                          }),
        .parameters = {{"windowXZ",
                        Vec(edges.edges[0], edges.edges[0], edges.edges[2], edges.edges[2])},
                       {"windowYW",
                        Vec(edges.edges[1], edges.edges[1], edges.edges[3], edges.edges[3])},
                       {"rcpHeightAA", Vec(1.0 / 5, edges.antiAlias[0], edges.antiAlias[1], 0)}},
        .onCpu = true};
    // The expected picture comes from the formulas, fed with the edges and the antialiasing that
    // the window itself reports for 7 by 5.
    const Formulas::Picture expected = Formulas::Render("FloatingWindow", inputs);
    ExpectOutputIs([&](uint32_t x, uint32_t y) {
        const Vec v = expected.At(int(x), int(y));
        return Rgba{float(v.x), float(v.y), float(v.z), float(v.w)};
    });
    // A window needs a picture to act on; a placeholder is not enough and the render fails.
    EXPECT_FALSE(Render("?|" + window->GetName()));
}

TEST_F(Programs, APanAndScanOrAStretchAfterAPushLeavesTheSavedCopyWhereItWas)
{
    auto panScan = Kestrine::MakeSharedRef<CUlPanAndScan>();
    panScan->SetValueAtCurrentTime(CUlPanAndScan::kPanX, 2);
    provider.SetPanAndScan(panScan->GetName(), panScan.Get());
    for (const CUlString& step : {panScan->GetName(), CUlString("*stretchleftH 0.5")}) {
        SCOPED_TRACE(step.View());
        ASSERT_TRUE(Render("frame|" + step));
        // The result of the step alone is the reference for the fade to the background below. It
        // has to differ from the original, or the comparisons would prove nothing.
        const std::vector<float> moved = PixelsOf(*output);
        EXPECT_NE(moved, mOriginal);
        ASSERT_TRUE(Render("frame|*push|" + step + "|*pop|*fade 1"));
        EXPECT_EQ(PixelsOf(*output), mOriginal) << "the popped copy is unmoved";
        ASSERT_TRUE(Render("frame|*push|" + step + "|*pop|*fade 0"));
        EXPECT_EQ(PixelsOf(*output), moved);
    }
    // A pan and scan that is not found is passed over without an error, unlike the unknown
    // floating window, which fails the render.
    ASSERT_TRUE(Render("frame|*panscan99999"));
    EXPECT_EQ(PixelsOf(*output), mOriginal) << "a pan and scan that the provider lacks";
}

TEST_F(Programs, APanAndScanJoinsTheSourceFramesTransformInOneWarp)
{
    // Pixels twice as wide, then a pan and scan that halves the width: together no change, so the
    // picture comes through unfiltered. Warped twice it would be blurred.
    const auto wide = AddFrame("wide");
    wide->SetPixelAspect({2, 1});
    auto panScan = Kestrine::MakeSharedRef<CUlPanAndScan>();
    // The factors cancel out: 2 * 0.5 = 1.
    panScan->SetValueAtCurrentTime(CUlPanAndScan::kScaleX, 0.5);
    provider.SetPanAndScan(panScan->GetName(), panScan.Get());
    ASSERT_TRUE(Render("wide|" + panScan->GetName()));
    // The comparison is exact, so even a slight filtering of the pixels fails it.
    EXPECT_EQ(PixelsOf(*output), mOriginal);
    // Without this check the test would also pass if the pixel aspect were ignored.
    ASSERT_TRUE(Render("wide"));
    EXPECT_NE(PixelsOf(*output), mOriginal) << "the pixel aspect alone stretches the picture";
}

TEST_F(Programs, AStretchFromTheLeftEdgeSpreadsThatPartOverTheFrame)
{
    const auto wide = AddFrame("wide", 8, 5);
    // The full width from the middle on: output column x shows source column x / 2.
    ASSERT_TRUE(Render("wide|*stretchleftH 0.5", 8, 5));
    // The even columns 2 and 4 must show the source columns 1 and 2. The outer rows and columns
    // are left out of the comparison.
    for (uint32_t y = 1; y < 4; ++y)
        for (uint32_t k = 1; k < 3; ++k)
            ExpectNear(PixelOf(*output, 2 * k, y), Pattern(k, y), 1e-3f);
    // Half the width, and an unbounded stretch at the edge: no failure, finite pixels.
    ASSERT_TRUE(Render("wide|*stretchleft 0.5", 8, 5));
    ASSERT_TRUE(Render("wide|*stretchLEFT 0", 8, 5));
    for (float value : PixelsOf(*output))
        EXPECT_TRUE(std::isfinite(value));
    EXPECT_EQ(PixelsOf(*wide), PixelsOf(*PatternFrame(8, 5)));

    // The same down the frame: the part above the value from the top, or below it from the
    // bottom: output row 2k shows source row k, or 4 + k.
    const auto tall = AddFrame("tall", 7, 8);
    ASSERT_TRUE(Render("tall|*stretchtopH 0.5", 7, 8));
    for (uint32_t x = 1; x < 6; ++x)
        for (uint32_t k = 1; k < 3; ++k)
            ExpectNear(PixelOf(*output, x, 2 * k), Pattern(x, k), 1e-3f);
    // The lower half starts at source row 8 * 0.5 = 4, so output rows 2 and 4 show source rows 5
    // and 6.
    ASSERT_TRUE(Render("tall|*stretchbottomH 0.5", 7, 8));
    for (uint32_t x = 1; x < 6; ++x)
        for (uint32_t k = 1; k < 3; ++k)
            ExpectNear(PixelOf(*output, x, 2 * k), Pattern(x, 4 + k), 1e-3f);
}

TEST(FramedPrograms, TheFramingMovesASourceAndAHalfWidthFrameIsCroppedAtHalfItsWidth)
{
    // A provider that hands out a framing, which the rest of this test fills in. It holds a plain
    // pointer, so the framing has to exist for as long as the engine renders.
    struct : CUlSimpleCompDataProvider
    {
        CUlFraming* GetFraming() const override { return framing; }
        CUlFraming* framing = nullptr;
    } provider;
    CUlFraming framing;
    framing.mEnabled = true;
    uint32_t position = 0;
    CUlString message;
    // Crops half of the width from the left.
    CUlString text = "l50%";
    ASSERT_TRUE(framing.mCrop.Parse(text, position, message));
    provider.framing = &framing;
    const auto frame = PatternFrame(7, 5);
    provider.AddFrameBuffer("frame", frame.get());
    Engine engine;
    const uint32_t size[2] = {7, 5};
    // Half of 7 is 4 columns of margin, half of 3 is 2: the crop's centre moves to the frame's,
    // by 2 and by 1 columns.
    for (const auto& [renderSize, shift] : {std::pair{"", 2u}, {"HalfW", 1u}, {"halfh", 2u}}) {
        SCOPED_TRACE(renderSize);
        // The same frame is used for each round, so the property has to take effect anew at each
        // render. The name is accepted in any case, and half the height does not change a crop
        // from the left.
        frame->GetProperties().SetValue({"Internal.RenderSize", renderSize});
        auto output = MakeFrame(7, 5, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
        ASSERT_TRUE(engine.RenderCompositingProgram("frame", &provider, size, size, nullptr,
                                                    output.get(), nullptr, nullptr, false, 0, false,
                                                    1.0, 1));
        // Just the columns that still have a source are compared: 0 to 4 for a shift of 2, and 0
        // to 5 for a shift of 1.
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x + shift < 7; ++x)
                ExpectNear(PixelOf(*output, x, y), Pattern(x + shift, y), 2e-3f);
    }
}

class IdleWorker final : public CUlThread
{
public:
    // The thread has to end before this part of the object is destroyed, since it calls the
    // virtual Run(). Waiting in the base class would be too late.
    ~IdleWorker() override
    {
        RequestStop();
        Wait();
    }

private:
    // There is nothing to do on the thread; the test needs a worker to which a cached frame can be
    // assigned.
    void Run() override {}
};

TEST_F(Programs, AReadoutKeepsItsPictureWhenTheImageChangesInPlaceAfterIt)
{
    IdleWorker worker;
    // The worker and the number 3 are the pair under which the cached frame is looked up below.
    engine.SetFrameCacheKey(&worker, 3, 1);
    // The table runs from 0 to 0.5, so it halves each colour value.
    const CUlString curve = WriteFile("dark.cube", "LUT_1D_SIZE 2\n0 0 0\n0.5 0.5 0.5\n");
    const uint32_t size[2] = {7, 5};
    output = MakeFrame(7, 5, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    // The readout stands between the flip and the LUT, so it must keep the flipped picture at full
    // brightness although the LUT then changes the image.
    ASSERT_TRUE(engine.RenderCompositingProgram("frame|*flip|*readout|" + curve + "|*lut",
                                                &provider, size, size, nullptr, output.get(),
                                                nullptr, nullptr, false, 1, true, 1, 1));
    // The cached frame is examined once the worker has finished with it.
    worker.Wait();
    const CUlComplexFrameBuffer* cached = engine.FindCachedFrame(&worker, 3);
    ASSERT_NE(cached, nullptr);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 7; ++x) {
            // The cached picture is flipped but not darkened, while the output below is both.
            ExpectNear(PixelOf(*cached, x, y), Pattern(6 - x, y));
            const Rgba p = Pattern(6 - x, y);
            ExpectNear(PixelOf(*output, x, y), {p[0] * 0.5f, p[1] * 0.5f, p[2] * 0.5f, p[3]});
        }
}

class AbortingWorker final : public CUlThread
{
public:
    explicit AbortingWorker(Engine& engine) : mEngine(engine) {}
    // As with the idle worker, the thread is stopped here, while Run() and the engine reference
    // can still be used.
    ~AbortingWorker() override
    {
        RequestStop();
        Wait();
    }

private:
    // Runs on the worker's own thread while the test's thread is inside the render.
    void Run() override { mEngine.Abort(); }

    // Not owned. The engine has to outlive the worker, which holds in the test below because the
    // worker is a local and the engine belongs to the fixture.
    Engine& mEngine;
};

TEST_F(Programs, AnAbortFromAnotherThreadEndsTheRenderAtTheNextStep)
{
    // The second readout waits for the worker, which has set the flag by then.
    AbortingWorker worker(engine);
    engine.SetFrameCacheKey(&worker, 0, 0);
    const uint32_t size[2] = {7, 5};
    output = MakeFrame(7, 5, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    // The first readout starts the worker, and the second waits for it and starts it again. The
    // flag is set by then, so the render stops before it reaches "*mask".
    EXPECT_FALSE(engine.RenderCompositingProgram("frame|*readout|*readout|*mask", &provider, size,
                                                 size, nullptr, output.get(), nullptr, nullptr,
                                                 false, 0, true, 1, 1));
    EXPECT_EQ(engine.GetLastError(), Engine::kAborted);
    // An aborted render leaves the output's fill of 9 untouched.
    ExpectOutputIs([](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    // The readout taken before the abort stays available and complete.
    EXPECT_EQ(PixelsOf(*engine.FindCachedFrame(&worker, 0)), mOriginal);
    worker.Wait(); // restarted by the second readout, it sets the flag once more
    // The flag is still set from the worker's second run, so this render succeeds just because it
    // clears the flag when it starts. Without the wait above, that second abort could land in the
    // middle of it.
    EXPECT_TRUE(Render("frame")) << "the next render starts afresh";
}

} // namespace
} // namespace Testing
