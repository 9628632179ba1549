#include "engine/gpu/engine/RenderGrading.h"

#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/gpu/device/PixelFormatQueries.h"
#include "engine/look/program/FadeShaderChain.h"
#include "platform/gpu/GPUFrames.h"

namespace Kestrine {
namespace {

constexpr uint32_t kAlgorithmVersion = 1;
/// Device frames hold B, G, R, A; the engine's frames give R, G, B, A.
void SwapRedAndBlue(std::span<float> pixels)
{
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
}

/// Its top row becomes the device frame's last.
TV::VideoFrameRef UploadFlipped(const HX::DevicePtr& device, const CUlFrameBuffer& frame)
{
    std::unique_ptr<CUlComplexFrameBuffer> wrapper;
    const CUlComplexFrameBuffer* complex = nullptr;
    if (frame.IsKindOf(CUlComplexFrameBuffer::GetTypeID()))
        complex = static_cast<const CUlComplexFrameBuffer*>(&frame);
    else
        complex = (wrapper = std::make_unique<CUlComplexFrameBuffer>(frame)).get();
    const CUlComplexFrameBuffer& source = *complex;
    const uint32_t width = frame.GetWidth(), height = frame.GetHeight();
    std::vector<float> pixels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        source.ReadPixels(y, 0, width, pixels.data() + size_t(y) * width * 4);
    SwapRedAndBlue(pixels);
    TV::VideoFrameRef uploaded;
    const auto stride = ptrdiff_t(width) * 4 * ptrdiff_t(sizeof(float));
    if (width == 0 || height == 0 ||
        KVL::Failed(HX::CreateGPUVideoFrame(uploaded, device, HX::kPixelFormat_GPU_BGRA_4444_32f,
                                            int32_t(width), int32_t(height), {})) ||
        KVL::Failed(
            HX::UploadRows(uploaded, pixels.data() + (height - 1) * size_t(width) * 4, -stride)))
        return {};
    return uploaded;
}

bool DownloadFlipped(const TV::VideoFrameRef& result, CUlFrameBuffer& output)
{
    const SvRect bounds = result->GetBounds();
    const auto width = uint32_t(bounds.right - bounds.left);
    const auto height = uint32_t(bounds.bottom - bounds.top);
    if (width != output.GetWidth() || height != output.GetHeight() ||
        Kestrine::GetBytesPerPixel(result->GetPixelFormat()) != 4 * sizeof(float))
        return false;
    std::vector<float> pixels(size_t(width) * height * 4);
    const auto stride = ptrdiff_t(width) * 4 * ptrdiff_t(sizeof(float));
    if (KVL::Failed(
            HX::DownloadRows(result, pixels.data() + (height - 1) * size_t(width) * 4, -stride)))
        return false;
    SwapRedAndBlue(pixels);
    const auto picture = CUlComplexFrameBuffer::Create(
        width, height, {PixelType::RGBA, SamplePrecision::Float32, ChannelOrder::RGB, false, true});
    if (!picture)
        return false;
    for (uint32_t y = 0; y < height; ++y)
        picture->WritePixels(y, 0, width, pixels.data() + size_t(y) * width * 4);
    return picture->ConvertInto(output);
}

} // namespace

bool RenderGrading(DIvOROreveredevoDiduzi& engine, const SGradingRender& render)
{
    const TV::VideoFrameRef uploaded = UploadFlipped(engine.GetDevice(), render.frame);
    if (!uploaded)
        return false;
    CUlSimpleCompDataProvider provider;
    provider.SetVideoFrame("frame", &uploaded);
    CUlString program = "frame";
    // A key that the program copies, for a moving mask or the like, is read out in its copy.
    CUlGradingParamStorage* readoutKey = render.readoutKey;
    BuildFadeShaderChain(program, provider, render.look, render.time,
                         {.followedKey = readoutKey ? &readoutKey : nullptr});
    QueueReadouts(engine, render, readoutKey);
    TV::VideoFrameRef result = uploaded;
    const bool rendered = engine.RenderCompositingProgram(program, &provider, result,
                                                          DIvOROreveredevoDiduzi::kNoSequence,
                                                          render.scale, kAlgorithmVersion);
    CollectReadouts(engine, render);
    return rendered && DownloadFlipped(result, render.output);
}

} // namespace Kestrine
