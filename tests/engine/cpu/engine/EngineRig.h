// A CPU engine with a provider of small float frames, for tests that run programs.
#pragma once

#include "engine/cpu/engine/CUlCPUCompositingEngine.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/program/CUlSimpleCompDataProvider.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace Testing {

using Kestrine::CUlComplexFrameBuffer;
using Rgba = std::array<float, 4>;

inline Kestrine::SFrameBufferFormat FloatFormat(bool topToBottom = true)
{
    // Row order is the one thing a caller can vary; the rest is fixed, so the helpers below can
    // count on four floats to a pixel.
    return {PixelType::RGBA, SamplePrecision::Float32, ChannelOrder::RGB, false, topToBottom};
}

inline std::unique_ptr<CUlComplexFrameBuffer>
MakeFrame(uint32_t width, uint32_t height, const std::function<Rgba(uint32_t, uint32_t)>& pixel,
          bool topToBottom = true)
{
    auto frame = CUlComplexFrameBuffer::Create(width, height, FloatFormat(topToBottom));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            Rgba value = pixel(x, y);
            frame->WritePixel(x, y, value.data());
        }
    return frame;
}

/// Coloured and asymmetric: no two pixels alike, no channel equal to another.
inline Rgba Pattern(uint32_t x, uint32_t y)
{
    // For example, (6, 4) gives red 0.05 + 0.18 + 0.004 = 0.234, green 0.82, blue 0.333 as 24 % 7
    // is 3, and alpha 0.56. Red exceeds 1 from column 32 on, which float frames can hold.
    return {0.05f + 0.03f * float(x) + 0.001f * float(y), 0.9f - 0.02f * float(y),
            0.3f + 0.011f * float(x * y % 7), 0.5f + 0.01f * float(x)};
}

inline std::unique_ptr<CUlComplexFrameBuffer> PatternFrame(uint32_t width, uint32_t height)
{
    return MakeFrame(width, height, Pattern);
}

inline Rgba PixelOf(const CUlComplexFrameBuffer& frame, uint32_t x, uint32_t y)
{
    Rgba value;
    frame.ReadPixel(x, y, value.data());
    return value;
}

inline std::vector<float> PixelsOf(const CUlComplexFrameBuffer& frame)
{
    // Widened to size_t before multiplying, so that large frames do not wrap in 32 bits. Pixel (x,
    // y) starts at 4 * (y * width + x).
    std::vector<float> pixels(size_t(frame.GetWidth()) * frame.GetHeight() * 4);
    for (uint32_t y = 0; y < frame.GetHeight(); ++y)
        frame.ReadPixels(y, 0, frame.GetWidth(), pixels.data() + size_t(y) * frame.GetWidth() * 4);
    return pixels;
}

inline void ExpectNear(const Rgba& actual, const Rgba& expected, float tolerance = 1e-6f)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[size_t(c)], expected[size_t(c)], tolerance) << "channel " << c;
}

class EngineRig : public testing::Test
{
protected:
    /// Renders at the output's size, which the output is made in when it is missing.
    bool Render(const CUlString& program, uint32_t width = 7, uint32_t height = 5,
                CUlFrameBuffer* into = nullptr)
    {
        // When a frame is passed in, `output` keeps whatever an earlier call left there, so the
        // test must look at its own frame. Width and height are not read from that frame and have
        // to be given to match.
        if (!into) {
            // 9 lies far outside the pattern's values, so a pixel that the program leaves
            // unwritten shows up in a comparison.
            output = MakeFrame(width, height, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
            into = output.get();
        }
        const uint32_t size[2] = {width, height};
        return engine.RenderCompositingProgram(program, &provider, size, size, nullptr, into,
                                               nullptr, nullptr, false, 0, false, 1.0, 1);
    }

    // The provider gets a bare pointer and ownership goes to the caller, who must hold the result
    // for as long as programs read the frame.
    std::unique_ptr<CUlComplexFrameBuffer> AddFrame(const char* name, uint32_t width = 7,
                                                    uint32_t height = 5)
    {
        auto frame = PatternFrame(width, height);
        provider.AddFrameBuffer(name, frame.get());
        return frame;
    }

    using Numbers = std::vector<std::pair<std::string, double>>;
    using Texts = std::vector<std::pair<std::string, std::string>>;

    /// One layer of the shader, with these parameters, over the provider's frame `frameName`.
    bool RenderLayer(const char* shader, const Numbers& numbers, const Texts& texts, uint32_t width,
                     uint32_t height, const char* frameName = "frame", float opacity = 1)
    {
        // Kept in the fixture so that the grading outlives this call. The reference stays good
        // until the next emplace_back, which may move the elements.
        auto& grading = gradings.emplace_back(
            Kestrine::CUlGradingParamStorage::Ref::Adopt(new Kestrine::CUlGradingParamStorage));
        auto layer = std::make_unique<Kestrine::CUlShaderParamStorage>(shader);
        for (const auto& [name, value] : numbers)
            layer->SetNumber(name, value);
        for (const auto& [name, value] : texts)
            layer->SetText(name, value);
        layer->SetOpacity(opacity);
        // The layer is handed over here, so its numbers, texts and opacity have to be set before.
        grading->AppendShader(std::move(layer));
        // Registered under its own name, which is also the step used in the program below; the
        // engine finds the grading through that match.
        provider.SetGrading(grading->GetName(), grading.Get());
        return Render(CUlString(frameName) + "|" + grading->GetName(), width, height);
    }

    CUlSimpleCompDataProvider provider;
    Kestrine::CUlCPUCompositingEngine engine;
    // Members are destroyed from last to first. The gradings are thus released while the engine is
    // still there to hear of it and drop their operators, and the engine goes before the provider.
    std::vector<Kestrine::CUlGradingParamStorage::Ref> gradings;
    std::unique_ptr<CUlComplexFrameBuffer> output;
};

} // namespace Testing
