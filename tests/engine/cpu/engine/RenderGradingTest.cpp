// A look at a time over a frame: one key, or the fade between two.
#include "engine/cpu/engine/RenderGrading.h"
#include "engine/look/grading/CGrading.h"
#include "engine/look/grading/model/CUlGradingAnimation.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "tests/engine/cpu/engine/EngineRig.h"

namespace Testing {
namespace {

using namespace Kestrine;

CUlGradingParamStorage::Ref GainKey(float red, double time)
{
    auto key = CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage);
    auto layer = std::make_unique<CUlShaderParamStorage>("TestGain");
    layer->SetNumber("gain.x", red);
    key->AppendShader(std::move(layer));
    key->SetTime(time);
    key->SetTween(true);
    return key;
}

TEST(RenderGrading, AKeyOrTheFadeBetweenTwoReachTheOutputWithTheirReadouts)
{
    const auto frame = PatternFrame(9, 6);
    auto look = CGrading::Create(2, GainKey(0.5f, 0));
    look->mGrading->PutKey(GainKey(2, 10));
    CUlCPUCompositingEngine engine;
    const struct
    {
        double time;
        float red; ///< the gain that red gets
    } cases[] = {{-1, 0.5f}, {0, 0.5f}, {2.5, 0.5f + (2 - 0.5f) * 0.25f}, {12, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        auto output = PatternFrame(9, 6);
        std::vector<SGradingReadout> readouts = {{.x = 0.5, .y = 0.5, .name = "centre"}};
        look->mGrading->EvaluateAt(c.time);
        ASSERT_TRUE(RenderGrading(engine, {.look = *look,
                                           .time = c.time,
                                           .frame = *frame,
                                           .output = *output,
                                           .readouts = &readouts,
                                           .readoutKey = look->mGrading->GetCurrentKey(),
                                           .readoutLayer = 1}));
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t x = 0; x < 9; ++x) {
                const Rgba p = Pattern(x, y);
                ExpectNear(PixelOf(*output, x, y), {p[0] * c.red, p[1], p[2], p[3]}, 2e-6f);
            }
        EXPECT_TRUE(readouts[0].answered);
    }
    EXPECT_EQ(PixelsOf(*frame), PixelsOf(*PatternFrame(9, 6)));
}

} // namespace
} // namespace Testing
