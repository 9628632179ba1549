// Gradings as operators: layers built from templates, groups, and a grading that is edited.
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/script/catalogue/CUlShaderManager.h"
#include "tests/engine/cpu/engine/EngineRig.h"
#include "tests/engine/mask/MaskSupport.h"
#include "tests/support/Scratch.h"

namespace Testing {
namespace {

using Kestrine::CUlGradingParamStorage;
using Kestrine::CUlShaderParamStorage;
using Engine = Kestrine::CUlCPUCompositingEngine;

/// The catalogue is the process's; these templates are its first folder.
class TestTemplates : public testing::Environment
{
public:
    // Google Test runs this before the first test. The files are written before the catalogue is
    // given the folder, so that it finds them complete.
    void SetUp() override
    {
        const auto folder = ProcessScratch() / "templates";
        // The copy at the end does not create its target folder, so that folder has to exist
        // first.
        std::filesystem::create_directories(folder / "Grading");
        // The script scales only red: a gain of 0.5 with Strength 3 renders as 1.5. With the
        // default Strength of 1 the gains apply as they are set.
        WriteFile(folder / "Test" / "TestGain.ultp",
                  "<shader name=TestGain passes=\"Gain\">\n<extern name=\"Strength\" default=1>\n"
                  "<extern name=\"gain\" default=\"1,1,1,1\">\n<ULVARAScript>\n"
                  "gain.x = (gain.x * Strength.x);\n</ULVARAScript>\n");
        // MinPixelSize is the limit that the test of the render's scale crosses: at scale 1 this
        // layer must drop out, at 2 it must run.
        WriteFile(folder / "Test" / "TestFine.ultp",
                  "<shader name=TestFine passes=\"Gain\" MinPixelSize=2>\n"
                  "<extern name=\"gain\" default=\"1,1,1,1\">\n");
        // This script turns the pixel size into a visible red gain: a pixel size of 3 gives 0.75.
        WriteFile(folder / "Test" / "TestScaled.ultp",
                  "<shader name=TestScaled passes=\"Gain\">\n"
                  "<extern name=\"gain\" default=\"1,1,1,1\">\n<ULVARAScript>\n"
                  "gain.x = (__PixelSize.x * 0.25);\n</ULVARAScript>\n");
        // The default names a file that does not exist, so the layer is bad unless a test sets
        // "Look", and two passes are there to be counted.
        WriteFile(folder / "Test" / "TestBadLut.ultp",
                  "<shader name=TestBadLut passes=\"Gain,Gain\">\n"
                  "<texture name=\"Look\" unit=1 default=\"no such file.cube\">\n");
        // This file exists but holds nothing, which must fail in the same way as a template that
        // is not there.
        WriteFile(folder / "Test" / "TestEmpty.ultp", "");
        // The first pass decides the type, and this template gives that type no table, so the
        // layer must fail before either pass runs.
        WriteFile(folder / "Test" / "TestPrimary.ultp",
                  "<shader name=TestPrimary passes=\"ULVARA.Primary, Gain\">\n");
        // Two passes are named, but a curves type runs only the first. The lut block supplies the
        // table at unit 2 that the type needs. The passes are parted by a semicolon here and by a
        // comma in the other templates.
        WriteFile(folder / "Test" / "TestCurves.ultp",
                  "<shader name=TestCurves passes=\"PrimaryRGBCurves; Gain\">\n"
                  "<slider name=Amount default=0.5>\n<lut name=Curves unit=2><lookup lut=Curves "
                  "swizzle=0r,0g,0b,0a function=Fade variables=Amount></lookup></lut>\n");
        // The templates that the build ships, beside the ones made here.
        for (const auto& shipped :
             std::filesystem::directory_iterator(BinFolder() / "Kestrine" / "Grading"))
            std::filesystem::copy_file(shipped.path(),
                                       folder / "Grading" / shipped.path().filename());
        CUlShaderManager::GetInstance(folder.string());
    }
};

// The variable exists only for its initialiser, which registers the environment before the tests
// start. Google Test takes ownership of the object, so nothing here may delete it.
[[maybe_unused]] testing::Environment* const kTemplates =
    testing::AddGlobalTestEnvironment(new TestTemplates);

// Opacity is set on the layer itself and the gains as the script variables gain.x to gain.w, so a
// test can edit either one later.
std::unique_ptr<CUlShaderParamStorage> GainLayer(Rgba gain, float opacity = 1)
{
    auto layer = std::make_unique<CUlShaderParamStorage>("TestGain");
    for (int c = 0; c < 4; ++c)
        layer->SetNumber(fmt::format("gain.{}", "xyzw"[c]), gain[size_t(c)]);
    layer->SetOpacity(opacity);
    return layer;
}

// A layer with no parameters of its own, used for the begin and end of a group.
std::unique_ptr<CUlShaderParamStorage> Marker(const char* name, float opacity = 1,
                                              bool visible = true)
{
    auto layer = std::make_unique<CUlShaderParamStorage>(name);
    layer->SetOpacity(opacity);
    layer->SetVisible(visible);
    return layer;
}

// This is the reference that rendered pixels are compared with. Opacity mixes the three colours
// only, while alpha takes its gain in full. A red of 0.4 with gain 0.5 at opacity 0.25 gives 0.4 +
// (0.2 - 0.4) x 0.25 = 0.35.
Rgba Gained(const Rgba& p, const Rgba& gain, float opacity = 1)
{
    Rgba result;
    for (size_t c = 0; c < 3; ++c)
        result[c] = p[c] + (p[c] * gain[c] - p[c]) * opacity;
    result[3] = p[3] * gain[3];
    return result;
}

/// An off-centre square on a 7 x 5 picture, feathered on its right side only.
Kestrine::CUlSharedRef<Kestrine::CUlShadingMask> OffCentreMask()
{
    // The second polygon is the feather's outer edge. It differs from the first only in its
    // right-hand points, at 5 instead of 3, so a mirrored or shifted mask gives other coverage.
    // The size set below is that of the frame under test.
    auto mask = Kestrine::MakeSharedRef<Kestrine::CUlShadingMask>();
    Kestrine::AddPolygon(*mask->GetActiveContour(), {{1, 1}, {3, 1}, {3, 3}, {1, 3}},
                         {{1, 1}, {5, 1}, {5, 3}, {1, 3}});
    mask->mWidth = 7;
    mask->mHeight = 5;
    return mask;
}

class Layers : public EngineRig
{
protected:
    // The provider gets a bare pointer, and the fixture's list keeps a reference so that the
    // grading lives through the test. The returned reference is to the grading and not to the
    // list's slot, so it stays valid when a later call makes the list grow.
    CUlGradingParamStorage& NewGrading()
    {
        auto& grading =
            mGradings.emplace_back(CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage));
        provider.SetGrading(grading->GetName(), grading.Get());
        return *grading;
    }

    // The expectation is a function of the pixel's position, and the trace names the pixel that
    // fails. The tolerance allows for float rounding and no more.
    void ExpectOutputIs(const std::function<Rgba(uint32_t, uint32_t)>& expected)
    {
        for (uint32_t y = 0; y < output->GetHeight(); ++y)
            for (uint32_t x = 0; x < output->GetWidth(); ++x) {
                SCOPED_TRACE(fmt::format("pixel {}, {}", x, y));
                ExpectNear(PixelOf(*output, x, y), expected(x, y), 2e-6f);
            }
    }

    // Members are initialised in the order they are declared, so the frame must stay above the
    // copy of its pixels.
    const std::unique_ptr<CUlComplexFrameBuffer> mFrame = AddFrame("frame");
    const std::vector<float> mOriginal = PixelsOf(*mFrame);
    std::vector<CUlGradingParamStorage::Ref> mGradings;
};

// Red is multiplied by 0.5 and then by 1 + (1.5 - 1) x 0.25 = 1.125, so it ends at 0.5625 of its
// source.
TEST_F(Layers, AGradingRunsItsLayersInOrderUnderTheirOpacity)
{
    CUlGradingParamStorage& grading = NewGrading();
    const Rgba first{0.5f, 2, 1.25f, 0.8f}, second{1.5f, 0.5f, 1, 1};
    grading.AppendShader(GainLayer(first));
    grading.AppendShader(GainLayer(second, 0.25f));
    ASSERT_TRUE(Render("frame|" + grading.GetName()));
    ExpectOutputIs([&](uint32_t x, uint32_t y) {
        return Gained(Gained(Pattern(x, y), first), second, 0.25f);
    });
    // One pass for each layer. The source frame is compared exactly, since rendering must not
    // write into its input.
    EXPECT_EQ(engine.GetPassCount(), 2u);
    EXPECT_EQ(PixelsOf(*mFrame), mOriginal);
}

// Red is halved and blue doubled, so a swap of the two shows in each pixel that is not black. The
// rows are checked in both orders with the same expected picture.
TEST_F(Layers, AFrameThatKeepsBlueFirstOrItsBottomRowFirstIsGradedByItsOwnChannels)
{
    CUlGradingParamStorage& grading = NewGrading();
    const Rgba gain{0.5f, 1, 2, 1};
    grading.AppendShader(GainLayer(gain));
    for (const bool topToBottom : {true, false}) {
        SCOPED_TRACE(topToBottom ? "top row first" : "bottom row first");
        auto frame = CUlComplexFrameBuffer::Create(
            7, 5,
            {PixelType::RGBA, SamplePrecision::Float32, ChannelOrder::BGR, false, topToBottom});
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x < 7; ++x)
                frame->WritePixel(x, y, Pattern(x, y).data());
        // The frame lives for one turn only, so each turn registers its own before it renders.
        provider.AddFrameBuffer("blue first", frame.get());
        ASSERT_TRUE(Render("blue first|" + grading.GetName()));
        ExpectOutputIs([&](uint32_t x, uint32_t y) { return Gained(Pattern(x, y), gain); });
    }
}

TEST_F(Layers, TheColourSpaceLayerDecodesByTheInputCurveItChooses)
{
    // Selector 8 is reached in three ways: directly, by rounding 7.6, and from the negative value.
    // The plan's test checks the same choice without rendering.
    const struct
    {
        double inputCurve;
        float power; ///< 1 for the linear curve, 2.2 for the JPEG gamma
    } cases[] = {{0, 1}, {8, 2.2f}, {7.6, 2.2f}, {-1, 2.2f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputCurve);
        CUlGradingParamStorage& grading = NewGrading();
        auto layer = std::make_unique<CUlShaderParamStorage>("ULVARA.ColorSpace");
        layer->SetNumber("InputCurve", c.inputCurve);
        grading.AppendShader(std::move(layer));
        ASSERT_TRUE(Render("frame|" + grading.GetName()));
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x < 7; ++x) {
                // The curve applies to the three colours. Alpha is expected back as it was.
                Rgba p = Pattern(x, y);
                for (size_t ch = 0; ch < 3; ++ch)
                    p[ch] = std::pow(p[ch], c.power);
                // Within the rounding of the machine's power function.
                ExpectNear(PixelOf(*output, x, y), p, 4e-6f);
            }
    }
}

TEST_F(Layers, TheColourSpaceLayerAppliesItsOutputLut)
{
    // A cube of a linear function: its trilinear interpolation is the function itself.
    std::string cube = "LUT_3D_SIZE 2\n";
    // Red is the innermost loop because the cube format lists red fastest. Each channel has its
    // own slope, so exchanged axes show. The corner at red 1 holds 0.5 x 1 + 0.1 = 0.6.
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                cube += fmt::format("{} {} {}\n", 0.5 * r + 0.1, 0.25 * g + 0.2, 0.8 * b);
    // The folder is held until the test ends, so the file is there whenever the engine reads it.
    ScratchFolder folder;
    WriteFile(folder / "base.cube", cube);
    CUlGradingParamStorage& grading = NewGrading();
    auto layer = std::make_unique<CUlShaderParamStorage>("ULVARA.ColorSpace");
    layer->SetText("BaseLUT", (folder / "base.cube").string());
    grading.AppendShader(std::move(layer));
    ASSERT_TRUE(Render("frame|" + grading.GetName()));
    ExpectOutputIs([](uint32_t x, uint32_t y) {
        const Rgba p = Pattern(x, y);
        return Rgba{0.5f * p[0] + 0.1f, 0.25f * p[1] + 0.2f, 0.8f * p[2], p[3]};
    });
}

TEST_F(Layers, GroupsBlendAtTheirOpacityRunPlainWhenOpaqueAndVanishWhenHidden)
{
    const Rgba gain{0.5f, 2, 1.25f, 1};
    const struct
    {
        float opacity;
        bool visible;
        float expected; ///< how much of the group's change shows
    } cases[] = {{0.5f, true, 0.5f}, {0.9995f, true, 1}, {0.0005f, true, 0}, {0.5f, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("opacity {} visible {}", c.opacity, c.visible));
        CUlGradingParamStorage& grading = NewGrading();
        grading.AppendShader(Marker("__GroupBegin"));
        grading.AppendShader(GainLayer(gain));
        // The end marker, not the beginning, carries the group's opacity and visibility.
        grading.AppendShader(Marker("__GroupEnd", c.opacity, c.visible));
        // An empty group at half opacity follows, and it must change nothing.
        grading.AppendShader(Marker("__GroupBegin"));
        grading.AppendShader(Marker("__GroupEnd", 0.5f));
        ASSERT_TRUE(Render("frame|" + grading.GetName()));
        ExpectOutputIs([&](uint32_t x, uint32_t y) {
            const Rgba p = Pattern(x, y), g = Gained(p, gain);
            Rgba mixed;
            // The group is mixed as a whole against the picture before it: red 0.4 becomes 0.2
            // inside the group, and half of that change gives 0.3. Alpha is mixed as well, which
            // does not show because its gain is 1.
            for (size_t k = 0; k < 4; ++k)
                mixed[k] = p[k] + (g[k] - p[k]) * (c.opacity < 0.999f ? c.expected : 1.0f);
            return c.expected == 0 ? p : mixed;
        });
    }
}

// The engine is kept through all the edits, so it has to notice each one. Some renders are not
// compared; they are there so that the engine has built the layers that the next edit changes.
TEST_F(Layers, AnEditedGradingRendersAnewOnTheSameEngine)
{
    CUlGradingParamStorage& grading = NewGrading();
    grading.AppendShader(GainLayer({0.5f, 0.5f, 0.5f, 1}));
    ASSERT_TRUE(Render("frame|" + grading.GetName()));
    // The script multiplies red by Strength, 0.5 x 3 = 1.5, and leaves the other channels at 0.5.
    grading.EditShader(0)->SetNumber("Strength", 3);
    ASSERT_TRUE(Render("frame|" + grading.GetName()));
    ExpectOutputIs([](uint32_t x, uint32_t y) {
        return Gained(Pattern(x, y), {1.5f, 0.5f, 0.5f, 1});
    });
    // At opacity zero the layer must leave no trace, alpha included.
    grading.EditShader(0)->SetOpacity(0);
    ASSERT_TRUE(Render("frame|" + grading.GetName()));
    ExpectOutputIs(Pattern);
    // The old layers' shaders are gone with the layer; under ASan a look at them shows.
    grading.EditShader(0)->SetOpacity(1);
    grading.AppendShader(GainLayer({2, 1, 1, 1}));
    ASSERT_TRUE(Render("frame|" + grading.GetName()));
    // The layer appended second moves to index 0 and is the only one left, so just its red gain of
    // 2 may show.
    grading.RemoveShader(0);
    ASSERT_TRUE(Render("frame|" + grading.GetName()));
    ExpectOutputIs([](uint32_t x, uint32_t y) { return Gained(Pattern(x, y), {2, 1, 1, 1}); });
}

TEST_F(Layers, TheRendersScaleReachesTheLayersAndLeavesOutThoseThatNeedFinerPixels)
{
    CUlGradingParamStorage& grading = NewGrading();
    auto fine = std::make_unique<CUlShaderParamStorage>("TestFine");
    for (int c = 0; c < 4; ++c)
        fine->SetNumber(fmt::format("gain.{}", "xyzw"[c]), c == 3 ? 1.0 : 0.5);
    grading.AppendShader(std::move(fine));
    CUlGradingParamStorage& scaled = NewGrading();
    scaled.AppendShader(std::make_unique<CUlShaderParamStorage>("TestScaled"));
    const uint32_t size[2] = {7, 5};
    // The engine is called directly because the scale has to be passed. The output is refilled
    // with nines each time, so a pixel that the render skips cannot pass for a result of the
    // render before.
    const auto render = [&](const CUlGradingParamStorage& which, double scale) {
        output = MakeFrame(7, 5, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
        return engine.RenderCompositingProgram("frame|" + which.GetName(), &provider, size, size,
                                               nullptr, output.get(), nullptr, nullptr, false, 0,
                                               false, scale, 1);
    };
    // A scale a hair below 2 must still satisfy a minimum of 2, so the comparison needs a
    // tolerance.
    for (const double scale : {1.0, 2.0 - 1e-10, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(render(grading, scale));
        ExpectOutputIs([&](uint32_t x, uint32_t y) {
            // The bound of 1.5 merely parts the first scale, where the layer is left out, from the
            // other three, where it runs.
            return scale < 1.5 ? Pattern(x, y) : Gained(Pattern(x, y), {0.5f, 0.5f, 0.5f, 1});
        });
        // The same engine at another scale builds the layer anew with that pixel size.
        ASSERT_TRUE(render(scaled, scale));
        ExpectOutputIs([&](uint32_t x, uint32_t y) {
            // The four scales give red gains of 0.25, 0.5, 0.5 and 0.75. A layer kept from the
            // scale before would show the wrong one.
            return Gained(Pattern(x, y), {float(0.25 * scale), 1, 1, 1});
        });
    }
}

TEST_F(Layers, AMissingOrEmptyTemplateFailsTheRenderAndABadTextureShowsItself)
{
    // Both cases must report the same error, and the output must still hold its nines, not a
    // partly graded picture.
    for (const char* shader : {"NoSuchTemplate", "TestEmpty"}) {
        CUlGradingParamStorage& grading = NewGrading();
        grading.AppendShader(std::make_unique<CUlShaderParamStorage>(shader));
        EXPECT_FALSE(Render("frame|" + grading.GetName())) << shader;
        EXPECT_EQ(engine.GetLastError(), Engine::kTemplateMissing) << shader;
        ExpectOutputIs([](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    }
    // A LUT file that is missing or holds no table is no shortage of memory: the render goes on
    // with the layer bad.
    ScratchFolder folder;
    WriteFile(folder / "text.cube", "no table here\n");
    // The first turn leaves "Look" unset, so the template's default and its missing file apply.
    // The second names a file that exists but has no table in it.
    for (const std::string& look : {std::string(), (folder / "text.cube").string()}) {
        SCOPED_TRACE(look);
        CUlGradingParamStorage& grading = NewGrading();
        auto layer = std::make_unique<CUlShaderParamStorage>("TestBadLut");
        if (!look.empty())
            layer->SetText("Look", look);
        grading.AppendShader(std::move(layer));
        ASSERT_TRUE(Render("frame|" + grading.GetName()));
        // The render reports success, so the error detail is what tells the caller about the bad
        // texture.
        EXPECT_EQ(engine.GetLastErrorDetail(), 1u);
        EXPECT_EQ(engine.GetPassCount(), 2u) << "the pass count stays";
    }
}

// Each template names two passes. Without a table the operator fails and the count stays at zero.
// With one, the count of 1 shows that the second pass was left out.
TEST_F(Layers, TypesThatNameOneKernelRunOnlyTheFirstPassAndNeedTheirTable)
{
    CUlGradingParamStorage& withoutTable = NewGrading();
    withoutTable.AppendShader(std::make_unique<CUlShaderParamStorage>("TestPrimary"));
    EXPECT_FALSE(Render("frame|" + withoutTable.GetName()));
    EXPECT_EQ(engine.GetLastError(), Engine::kDeferredOperatorFailed);
    EXPECT_EQ(engine.GetPassCount(), 0u) << "nothing ran";
    CUlGradingParamStorage& curves = NewGrading();
    curves.AppendShader(std::make_unique<CUlShaderParamStorage>("TestCurves"));
    ASSERT_TRUE(Render("frame|" + curves.GetName()));
    EXPECT_EQ(engine.GetPassCount(), 1u);
}

// Coverage acts like a separate opacity for each pixel. With a red gain of 0.25 and a coverage of
// 0.25, mask mode 1 leaves 1 - 0.75 x 0.25 = 0.8125 of red, and mode 2, the inverse, leaves 1 -
// 0.75 x 0.75 = 0.4375.
TEST_F(Layers, AMaskLimitsItsLayerAndItsInverseTheRest)
{
    const auto mask = OffCentreMask();
    const std::vector<float> coverage = Kestrine::RasteriseForFrame(*mask, 7, 5);
    // The mask must have pixels nearly full and nearly empty, or a layer that ignores it could
    // come close to passing.
    ASSERT_GT(*std::ranges::max_element(coverage), 0.99f);
    ASSERT_LT(*std::ranges::min_element(coverage), 0.01f);
    const Rgba gain{0.25f, 3, 0.5f, 1};
    for (const uint32_t vectorMask : {1u, 2u}) {
        SCOPED_TRACE(vectorMask);
        CUlGradingParamStorage& grading = NewGrading();
        auto layer = GainLayer(gain);
        layer->SetShadingMask(mask.Get());
        layer->SetVectorMask(vectorMask);
        grading.AppendShader(std::move(layer));
        // The second run meets a mask plane that was already drawn and must give the same picture.
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(Render("frame|" + grading.GetName()));
            ExpectOutputIs([&](uint32_t x, uint32_t y) {
                const float c = coverage[y * 7 + x];
                return Gained(Pattern(x, y), gain, vectorMask == 1 ? c : 1 - c);
            });
        }
    }
    // The still mask is moved after its plane was drawn: the next render draws it anew.
    CUlGradingParamStorage& grading = NewGrading();
    auto layer = GainLayer(gain);
    layer->SetShadingMask(mask.Get());
    layer->SetVectorMask(1);
    grading.AppendShader(std::move(layer));
    ASSERT_TRUE(Render("frame|" + grading.GetName()));
    // The mask is edited through the object that the layer was given, and the grading itself is
    // not touched. The engine therefore has to see the change in the mask.
    mask->MakeDataUnique();
    mask->GetActiveContour()->Translate({1, 1}, Kestrine::kEveryPoint);
    const std::vector<float> moved = Kestrine::RasteriseForFrame(*mask, 7, 5);
    // If the move left the coverage as it was, the last comparison could not tell a new plane from
    // the old one.
    ASSERT_NE(moved, coverage);
    ASSERT_TRUE(Render("frame|" + grading.GetName()));
    ExpectOutputIs(
        [&](uint32_t x, uint32_t y) { return Gained(Pattern(x, y), gain, moved[y * 7 + x]); });
}

TEST_F(Layers, AParametricMaskFollowsThePictureSizeThatTheOutputCarries)
{
    // A picture 4 rows high shown in a render 8 rows high: render row y, sampled at y + s, takes
    // the shape's row 8 / 4 x (y + s) - 0.5 x (8 - 4) x 8 / 4 = 2 (y + s) - 4; the columns are
    // those of the render.
    const Kestrine::SShapeParameters shape{40, 30, 60};
    auto mask = Kestrine::MakeSharedRef<Kestrine::CUlShadingMask>(Kestrine::EMaskShape::Parametric);
    mask->mParameters = shape;
    // A second mask with the same parameters serves as the reference, so preparing it does not
    // touch the one that the engine renders.
    Kestrine::CUlShadingMask reference(Kestrine::EMaskShape::Parametric);
    reference.mParameters = shape;
    reference.PrepareRasterization({0, 0, 7, 8}, false);
    std::vector<float> coverage(7 * 8, 0.0f);
    // The reference has to be prepared before its rows are drawn. Each render row is drawn at its
    // mapped position but stored at its own index: row 5 takes the shape's row 2 (5 + s) - 4 = 6 +
    // 2s.
    for (uint32_t y = 0; y < 8; ++y)
        reference.RasterizeRow(2.0 * (y + Kestrine::kFrameSampleY) - 4, Kestrine::kFrameSampleX,
                               7 + Kestrine::kFrameSampleX, 7, y, coverage.data(), false);
    ASSERT_NE(coverage, Kestrine::RasteriseForFrame(reference, 7, 8)) << "the mapping must show";

    const auto tall = PatternFrame(7, 8);
    provider.AddFrameBuffer("tall", tall.get());
    const Rgba gain{0.25f, 3, 0.5f, 1};
    CUlGradingParamStorage& grading = NewGrading();
    auto layer = GainLayer(gain);
    layer->SetShadingMask(mask.Get());
    layer->SetVectorMask(1);
    grading.AppendShader(std::move(layer));
    auto into = MakeFrame(7, 8, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    // The picture's size travels as properties of the output, so they must be set before the
    // render. The width equals the render's, which leaves the columns unmapped; only the height
    // differs, 4 against 8.
    into->GetProperties().SetValue({"inData.width", 7});
    into->GetProperties().SetValue({"inData.height", 4});
    ASSERT_TRUE(Render("tall|" + grading.GetName(), 7, 8, into.get()));
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 7; ++x) {
            SCOPED_TRACE(fmt::format("pixel {}, {}", x, y));
            ExpectNear(PixelOf(*into, x, y),
                       Gained(Pattern(x, y), gain, coverage[size_t(y) * 7 + x]), 2e-6f);
        }
}

// The first layer is masked and the secondary follows it. If the earlier mask carried over, the
// key would turn dark outside the square in the turn where the secondary has no mask.
TEST_F(Layers, ASecondaryKeyIsLimitedByItsOwnMaskAloneNotByAnEarlierLayers)
{
    const auto mask = OffCentreMask();
    const std::vector<float> coverage = Kestrine::RasteriseForFrame(*mask, 7, 5);
    // A key over the whole picture, shown white inside and black outside.
    for (const uint32_t ownMask : {0u, 2u}) {
        SCOPED_TRACE(ownMask);
        CUlGradingParamStorage& grading = NewGrading();
        auto masked = GainLayer({0.5f, 0.5f, 0.5f, 1});
        masked->SetShadingMask(mask.Get());
        masked->SetVectorMask(1);
        grading.AppendShader(std::move(masked));
        auto secondary = std::make_unique<CUlShaderParamStorage>("SecondaryLayer");
        // Display mode 3 replaces the picture by the key, so the output no longer depends on the
        // pattern or on the first layer's gain.
        secondary->SetNumber("ShowKey", 3);
        if (ownMask != 0) {
            secondary->SetShadingMask(mask.Get());
            secondary->SetVectorMask(ownMask);
        }
        grading.AppendShader(std::move(secondary));
        ASSERT_TRUE(Render("frame|" + grading.GetName()));
        ExpectOutputIs([&](uint32_t x, uint32_t y) {
            // Without a mask the key is 1 everywhere. With the inverse it is one minus the
            // coverage, so feathered pixels come out grey.
            const float key = ownMask == 0 ? 1 : 1 - coverage[y * 7 + x];
            return Rgba{key, key, key, 1};
        });
    }
}

TEST_F(Layers, ALookSampledIntoALatticeRunsRedFastestAndLeavesMaskedLayersOut)
{
    CUlGradingParamStorage& grading = NewGrading();
    // The lattice's step is 1 / (size - 1), which a size of 1 would turn into a division by zero.
    EXPECT_FALSE(engine.RenderLUT(grading, true, 1, {}, 0)) << "one point has no step";
    std::vector<float> table(2 * 2 * 2 * 3);
    ASSERT_TRUE(engine.RenderLUT(grading, true, 2, table, 0));
    EXPECT_EQ(table, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0,
                                         0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1}));
    // A last argument of 1 makes blue the fastest axis: the entries begin with black, blue, green,
    // where 0 gives black, red, green.
    ASSERT_TRUE(engine.RenderLUT(grading, true, 2, table, 1));
    EXPECT_EQ(std::vector<float>(table.begin(), table.begin() + 9),
              (std::vector<float>{0, 0, 0, 0, 0, 1, 0, 1, 0}));

    const Rgba gain{0.5f, 2, 0.25f, 1};
    grading.AppendShader(GainLayer(gain));
    // This layer has a mask mode but no mask. The mode alone must keep it out of the lattice, or
    // its gain of 9 would show.
    auto masked = GainLayer({9, 9, 9, 1});
    masked->SetVectorMask(1);
    grading.AppendShader(std::move(masked));
    std::vector<float> lattice(5 * 5 * 5 * 3);
    ASSERT_TRUE(engine.RenderLUT(grading, true, 5, lattice, 0));
    for (size_t i = 0; i < 125; ++i)
        for (size_t c = 0; c < 3; ++c) {
            // The flat index is split with red fastest. For i = 37 the axes are 2, 2 and 1, so
            // with a step of 0.25 the expected entry is 0.25, 1 and 0.0625. Green reaches 2 at its
            // last point, so the table must not be clamped to 1.
            const size_t axis = c == 0 ? i % 5 : c == 1 ? i / 5 % 5 : i / 25;
            EXPECT_NEAR(lattice[i * 3 + c], float(axis) * 0.25f * gain[c], 1e-6) << i;
        }
    EXPECT_EQ(grading.GetShaderCount(), 2u) << "the caller's grading stays";
}

} // namespace
} // namespace Testing
