// The picture that the render benchmarks grade: a 1080p float frame of smooth, coloured gradients.
#pragma once

#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"

#include <cmath>
#include <memory>

namespace Bench {

constexpr uint32_t kGradientWidth = 1920, kGradientHeight = 1080;

inline std::unique_ptr<Kestrine::CUlComplexFrameBuffer> GradientFrame()
{
    auto frame = Kestrine::CUlComplexFrameBuffer::Create(
        kGradientWidth, kGradientHeight, {PixelType::RGBA, SamplePrecision::Float32});
    for (uint32_t y = 0; y < kGradientHeight; ++y) {
        auto* row = reinterpret_cast<float*>(frame->GetRows()[y]);
        for (uint32_t i = 0; i < 4 * kGradientWidth; ++i)
            row[i] = 0.47f + 0.45f * std::sin(float(i * (1 + i % 4)) * 4e-4f + float(y) * 2e-3f);
    }
    return frame;
}

} // namespace Bench
