// Looks rendered by both engines over the same small frame, for tests that hold the GPU engine to
// the CPU engine's picture.
#pragma once

#include "engine/cpu/engine/RenderGrading.h"
#include "engine/gpu/engine/RenderGrading.h"
#include "engine/look/grading/CGrading.h"
#include "engine/look/grading/model/CUlGradingAnimation.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/mask/model/CContour.h"
#include "engine/mask/model/CPointPair.h"
#include "engine/mask/model/CUlShadingMask.h"
#include "tests/engine/cpu/engine/EngineRig.h"
#include "tests/support_gpu/GpuTest.h"

#include <cmath>
#include <numbers>

namespace Testing {

using Kestrine::CGrading;
using Kestrine::CUlGradingParamStorage;
using Kestrine::CUlShaderParamStorage;
using Numbers = std::vector<std::pair<std::string, double>>;
using Texts = std::vector<std::pair<std::string, std::string>>;

/// One shader layer and its parameters.
struct SLayer
{
    // The name is a bare pointer that the layer does not own, so the text must outlive it; the
    // tests pass string literals. Defaults on the other members let a test write only the leading
    // ones, as in {"__GroupBegin"}.
    const char* shader;
    Numbers numbers = {};
    Texts texts = {};
    float opacity = 1;
};

// Layers are appended in list order, so a layer's place in the list is the index that tests later
// hand to EditShader: the second entry is EditShader(1).
inline CUlGradingParamStorage::Ref MakeKey(const std::vector<SLayer>& layers, double time = 0)
{
    auto key = CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage);
    for (const SLayer& layer : layers) {
        auto shader = std::make_unique<CUlShaderParamStorage>(layer.shader);
        for (const auto& [name, value] : layer.numbers)
            shader->SetNumber(name, value);
        for (const auto& [name, value] : layer.texts)
            shader->SetText(name, value);
        shader->SetOpacity(layer.opacity);
        key->AppendShader(std::move(shader));
    }
    key->SetTime(time);
    // Set on lone keys as well, where there is no second key to move towards.
    key->SetTween(true);
    return key;
}

/// A feathered hexagon away from the centre, in frame pixels.
inline Kestrine::CUlSharedRef<Kestrine::CUlShadingMask> OffCentreMask()
{
    auto mask = Kestrine::MakeSharedRef<Kestrine::CUlShadingMask>();
    const CUlVector2 centre{24, 6};
    for (int i = 0; i < 6; ++i) {
        const double angle = 0.3 + 2 * std::numbers::pi * i / 6;
        // The half axes are 8 and 5 pixels. The first corner, at angle 0.3, falls near (31.64,
        // 7.48), and its outer point, 1.4 times as far from the centre, near (34.70, 8.07). Near
        // angle 4.49 the outer point reaches y = -0.83, so the feather also runs off the frame.
        const CUlVector2 corner = centre + CUlVector2{8 * std::cos(angle), 5 * std::sin(angle)};
        Kestrine::CUlShadingMask::CContour::CPointPair point(corner, 0);
        point.mDetached = true;
        point.mOuter.position = corner + (corner - centre) * 0.4;
        point.SetKeys(0);
        mask->GetActiveContour()->AppendPoint(std::move(point));
    }
    return mask;
}

/// Coloured, asymmetric and odd-sized; some values lie above 1.
inline Rgba ParityPixel(uint32_t x, uint32_t y)
{
    // The divisors are kWidth - 1 and kHeight - 1, so u and v run from 0 to exactly 1 and must
    // change with the frame size. Pixel (0, 0) gives {0.05, 0.85, 0.2, 0.35} and pixel (36, 18)
    // gives {0.95, 0.25, 0.5, 0.95}.
    const float u = float(x) / 36, v = float(y) / 18;
    return {0.05f + 0.9f * u, 0.85f - 0.7f * v + 0.1f * u * v, 0.2f + 0.5f * u * (1 - v) + 0.3f * v,
            0.35f + 0.6f * v};
}

class GpuEngineRig : public testing::Test
{
protected:
    static constexpr uint32_t kWidth = 37, kHeight = 19;

    struct SRendered
    {
        std::unique_ptr<CUlComplexFrameBuffer> cpu, gpu;
        bool cpuRendered = false, gpuRendered = false;
    };

    /// The output frames start as a colour that no look gives.
    static std::unique_ptr<CUlComplexFrameBuffer> Unwritten()
    {
        // If only one engine leaves a pixel alone, the 9 that stays there is far outside Agree's
        // tolerance.
        return MakeFrame(kWidth, kHeight, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    }

    SRendered RenderBoth(const CGrading& look, double time = 0,
                         std::vector<Kestrine::SGradingReadout>* readouts = nullptr,
                         CUlGradingParamStorage* readoutKey = nullptr, uint32_t readoutLayer = 0)
    {
        // Evaluated once, ahead of both renders, so that the two engines start from the same state
        // of the look.
        look.mGrading->EvaluateAt(time);
        SRendered r{Unwritten(), Unwritten()};
        std::vector<Kestrine::SGradingReadout> gpuReadouts;
        // Copied before the CPU render writes to the caller's vector, so that both engines begin
        // with the same entries.
        if (readouts)
            gpuReadouts = *readouts;
        r.cpuRendered = Kestrine::RenderGrading(cpu, {.look = look,
                                                      .time = time,
                                                      .frame = *frame,
                                                      .output = *r.cpu,
                                                      .readouts = readouts,
                                                      .readoutKey = readoutKey,
                                                      .readoutLayer = readoutLayer});
        r.gpuRendered = Kestrine::RenderGrading(gpu, {.look = look,
                                                      .time = time,
                                                      .frame = *frame,
                                                      .output = *r.gpu,
                                                      .readouts = readouts ? &gpuReadouts : nullptr,
                                                      .readoutKey = readoutKey,
                                                      .readoutLayer = readoutLayer});
        // The caller's vector ends with the CPU's readouts and this member with the GPU's. A
        // render without readouts leaves the earlier ones standing here.
        if (readouts)
            lastGpuReadouts = gpuReadouts;
        return r;
    }

    /// Both engines render, and every channel agrees within `tolerance`; pixels where `skip` holds
    /// are left out.
    testing::AssertionResult Agree(const CGrading& look, double time = 0, float tolerance = 3e-3f,
                                   const std::function<bool(uint32_t, uint32_t)>& skip = {})
    {
        const SRendered r = RenderBoth(look, time);
        // Checked before any pixel, because two frames that were never written both hold 9 and
        // would compare equal.
        if (!r.cpuRendered || !r.gpuRendered)
            return testing::AssertionFailure()
                   << "rendered: CPU " << r.cpuRendered << ", GPU " << r.gpuRendered;
        float worst = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                // An empty function tests false, so the default leaves out no pixel.
                if (skip && skip(x, y))
                    continue;
                const Rgba a = PixelOf(*r.cpu, x, y), b = PixelOf(*r.gpu, x, y);
                for (size_t c = 0; c < 4; ++c) {
                    const float d = std::fabs(a[c] - b[c]);
                    // Written as a negation so that NaN fails: a NaN difference is not <=
                    // tolerance, whereas d > tolerance would be false and let it pass.
                    if (!(d <= tolerance))
                        return testing::AssertionFailure()
                               << "pixel " << x << ", " << y << " channel " << c << ": CPU " << a[c]
                               << ", GPU " << b[c];
                    worst = std::max(worst, d);
                }
            }
        return testing::AssertionSuccess() << "largest difference " << worst;
    }

    const std::unique_ptr<CUlComplexFrameBuffer> frame = MakeFrame(kWidth, kHeight, ParityPixel);
    // Both engines last for the whole test, so what one render builds is there for the next;
    // GoogleTest makes a fresh fixture for each test.
    Kestrine::CUlCPUCompositingEngine cpu;
    Kestrine::DIvOROreveredevoDiduzi gpu{Gpu()};
    std::vector<Kestrine::SGradingReadout> lastGpuReadouts;
};

} // namespace Testing
