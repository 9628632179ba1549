#include "engine/gpu/engine/RenderGrading.h"

#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/kernels/ConverterKernels.h"
#include "engine/gpu/device/PixelFormatQueries.h"
#include "engine/look/program/FadeShaderChain.h"
#include "platform/core/AllocationFailures.h"
#include "platform/core/RecycledMemory.h"
#include "platform/gpu/GPUFrames.h"

#include <cstring>

namespace Kestrine {
namespace {

constexpr uint32_t kAlgorithmVersion = 1;
constexpr SFrameBufferFormat kFloatRgba{PixelType::RGBA, SamplePrecision::Float32,
                                        ChannelOrder::RGB, false, true};

/// Host memory laid out as a device frame: B, G, R, A floats, rows one after another without
/// padding. One for each thread, and so for each engine at a time, kept from render to render: a
/// 1080p frame is 32 MiB, and fresh memory would cost the kernel's zeroing of every page, and the
/// copy through it, each way. A device that shares the host's memory needs none.
class Staging
{
public:
    static Staging& ForThisThread()
    {
        thread_local Staging staging;
        return staging;
    }

    /// Room for a frame of that size; null when it cannot be had.
    float* Reserve(uint32_t width, uint32_t height)
    {
        const size_t bytes = size_t(width) * height * 4 * sizeof(float);
        if (mMemory.GetSize() != bytes && !mMemory.Allocate(bytes)) {
            vodurav::utility::NoteFailedAllocation();
            return nullptr;
        }
        return reinterpret_cast<float*>(mMemory.GetData());
    }

private:
    vodurav::utility::RecycledMemory mMemory;
};

/// The rows of a device frame as the host reaches them: the frame's own memory where the device
/// shares the host's, else the thread's staging block, which is copied over whole. The device
/// frame's bottom row is the picture's top row.
class HostRows
{
public:
    HostRows(const TV::VideoFrameRef& frame, HX::MappedFrame::Access access)
        : mMapped(frame, access)
    {
        const SvRect bounds = frame->GetBounds();
        mWidth = uint32_t(bounds.right - bounds.left);
        mHeight = uint32_t(bounds.bottom - bounds.top);
        if (mMapped) {
            mFirst = reinterpret_cast<float*>(mMapped.GetRow(0));
            mStride = size_t(mMapped.GetStride()) / sizeof(float);
        } else {
            mFirst = Staging::ForThisThread().Reserve(mWidth, mHeight);
            mStride = size_t(mWidth) * 4;
        }
    }

    explicit operator bool() const { return mFirst != nullptr; }
    bool IsTheFrame() const { return bool(mMapped); }
    float* PictureRow(uint32_t y) const { return mFirst + size_t(mHeight - 1 - y) * mStride; }
    float* GetFirst() const { return mFirst; }
    ptrdiff_t GetStrideBytes() const { return ptrdiff_t(mStride * sizeof(float)); }

private:
    HX::MappedFrame mMapped;
    uint32_t mWidth = 0, mHeight = 0;
    float* mFirst = nullptr;
    size_t mStride = 0;
};

/// Red and blue exchanged, from one row of pixels into another, which may be the same.
void SwapRedAndBlue(const float* from, float* to, uint32_t pixels)
{
    ConverterKernels().SwapRedBlueF32(to, from, pixels);
}

bool IsFloatRgba(const CUlComplexFrameBuffer& frame)
{
    const SFrameBufferFormat& format = frame.GetFormat();
    return format.type == kFloatRgba.type && format.precision == kFloatRgba.precision &&
           format.channelOrder == kFloatRgba.channelOrder && !format.bigEndian;
}

bool IsFloatBgra(const CUlComplexFrameBuffer& frame)
{
    const SFrameBufferFormat& format = frame.GetFormat();
    return format.type == kFloatRgba.type && format.precision == kFloatRgba.precision &&
           format.channelOrder == ChannelOrder::BGR && !format.bigEndian;
}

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
    TV::VideoFrameRef uploaded;
    if (KVL::Failed(HX::CreateGPUVideoFrame(uploaded, device, HX::kPixelFormat_GPU_BGRA_4444_32f,
                                            int32_t(width), int32_t(height), {})))
        return {};
    const HostRows rows(uploaded, HX::MappedFrame::Access::Write);
    if (!rows)
        return {};
    const bool direct = IsFloatRgba(source);
    for (uint32_t y = 0; y < height; ++y) {
        float* row = rows.PictureRow(y);
        if (direct) {
            SwapRedAndBlue(reinterpret_cast<const float*>(source.GetConstRows()[y]), row, width);
        } else {
            source.ReadPixels(y, 0, width, row);
            SwapRedAndBlue(row, row, width);
        }
    }
    if (!rows.IsTheFrame() &&
        KVL::Failed(HX::UploadRows(uploaded, rows.GetFirst(), rows.GetStrideBytes())))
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
    const HostRows rows(result, HX::MappedFrame::Access::Read);
    if (!rows || (!rows.IsTheFrame() &&
                  KVL::Failed(HX::DownloadRows(result, rows.GetFirst(), rows.GetStrideBytes()))))
        return false;
    auto* complex = output.IsKindOf(CUlComplexFrameBuffer::GetTypeID())
                        ? static_cast<CUlComplexFrameBuffer*>(&output)
                        : nullptr;
    if (complex && (IsFloatRgba(*complex) || IsFloatBgra(*complex))) {
        // Straight into the output's rows, which GetRows makes its own; blue first, the device's
        // rows are the output's as they are.
        uint8_t* const* outputRows = complex->GetRows();
        if (!outputRows)
            return false;
        const bool blueFirst = IsFloatBgra(*complex);
        for (uint32_t y = 0; y < height; ++y) {
            auto* to = reinterpret_cast<float*>(outputRows[y]);
            if (blueFirst)
                std::memcpy(to, rows.PictureRow(y), size_t(width) * 4 * sizeof(float));
            else
                SwapRedAndBlue(rows.PictureRow(y), to, width);
        }
        return true;
    }
    const auto picture = CUlComplexFrameBuffer::Create(width, height, kFloatRgba);
    if (!picture)
        return false;
    std::vector<float> row(size_t(width) * 4);
    for (uint32_t y = 0; y < height; ++y) {
        SwapRedAndBlue(rows.PictureRow(y), row.data(), width);
        picture->WritePixels(y, 0, width, row.data());
    }
    return picture->ConvertInto(output);
}

} // namespace

bool RenderGrading(DIvOROreveredevoDiduzi& engine, const SGradingRender& render)
{
    const bool empty = render.frame.GetWidth() == 0 || render.frame.GetHeight() == 0;
    const TV::VideoFrameRef uploaded =
        empty ? nullptr : UploadFlipped(engine.GetDevice(), render.frame);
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
