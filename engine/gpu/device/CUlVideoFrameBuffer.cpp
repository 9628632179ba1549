#include "engine/gpu/device/CUlVideoFrameBuffer.h"

#include "engine/framebuffer/samples/FloatPixelCodec.h"
#include "engine/gpu/device/ExclusiveDeviceAccess.h"
#include "platform/framework/PixelFormats.h"
#include "platform/gpu/GPUFrames.h"

#include <algorithm>
#include <cstring>

using Kestrine::CUlComplexFrameBuffer;
using Kestrine::SFrameBufferFormat;

namespace {

constexpr std::pair<zelmediatypes::PixelFormat, SamplePrecision> kPrecisions[] = {
    {TV::kPixelFormat_BGRA_4444_8u, SamplePrecision::Int8},
    {TV::kPixelFormat_BGRA_4444_16u, SamplePrecision::Int16},
    {HX::kPixelFormat_GPU_BGRA_4444_16f, SamplePrecision::Float16},
    {HX::kPixelFormat_GPU_BGRX_4444_16f, SamplePrecision::Float16},
    {TV::kPixelFormat_BGRA_4444_32f, SamplePrecision::Float32},
    {TV::kPixelFormat_BGRP_4444_32f_Linear, SamplePrecision::Float32},
    {HX::kPixelFormat_GPU_BGRA_4444_32f, SamplePrecision::Float32},
    {HX::kPixelFormat_GPU_BGRX_4444_32f, SamplePrecision::Float32},
};

std::optional<SFrameBufferFormat> FindFormat(const TV::VideoFrameRef& frame)
{
    for (const auto& [format, precision] : kPrecisions)
        if (format == frame->GetPixelFormat())
            return SFrameBufferFormat(PixelType::RGBA, precision, ChannelOrder::BGR, false,
                                      bool(frame.Query<HX::IGPUFrame>()));
    return std::nullopt;
}

CUlPoint SizeOf(const TV::IVideoFrame& frame)
{
    const SvRect bounds = frame.GetBounds();
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

bool CopyDeviceRows(const TV::VideoFrameRef& frame, CUlComplexFrameBuffer& copy)
{
    const auto onDevice = frame.Query<HX::IGPUFrame>();
    const Kestrine::ExclusiveDeviceAccess access(onDevice->GetDevice());
    if (onDevice->IsPending() && KVL::Failed(onDevice->Settle()))
        return false;
    return !KVL::Failed(HX::DownloadRows(frame, copy.GetData(), copy.GetLineStride()));
}

/// Row by row: the host's rows may be padded, and the copy's are not.
bool CopyHostRows(const TV::VideoFrameRef& frame, CUlComplexFrameBuffer& copy)
{
    const uint8_t* const from = frame.Query<TV::IPixelData>()->GetData();
    const ptrdiff_t stride = frame.Query<TV::IPixelLayout>()->GetLineStride();
    const size_t rowBytes = copy.GetFormat().GetRowBytes(copy.GetWidth());
    uint8_t* const to = copy.GetData();
    if (!from || !to || size_t(std::abs(stride)) < rowBytes)
        return false;
    for (ptrdiff_t y = 0; y < copy.GetHeight(); ++y)
        std::memcpy(to + y * copy.GetLineStride(), from + y * stride, rowBytes);
    return true;
}

/// `offset` counts from the first stored row.
bool ReadBytes(const TV::VideoFrameRef& frame, ptrdiff_t offset, uint8_t* bytes, size_t count)
{
    if (const auto onDevice = frame.Query<HX::IGPUFrame>()) {
        const Kestrine::ExclusiveDeviceAccess access(onDevice->GetDevice());
        return !KVL::Failed(onDevice->GetDevice()->GetDeviceStream()->CopyDeviceToHost(
            onDevice->GetDeviceBuffer(), bytes, count, offset));
    }
    const uint8_t* const data = frame.Query<TV::IPixelData>()->GetData();
    if (data)
        std::memcpy(bytes, data + offset, count);
    return data != nullptr;
}

} // namespace

CUlVideoFrameBuffer::CUlVideoFrameBuffer(TV::VideoFrameRef frame) : mFrame(std::move(frame))
{
    AddClassId(GetTypeID());
    TakePixelAspect(*mFrame);
}

CUlVideoFrameBuffer::CUlVideoFrameBuffer(TV::VideoFrameRef deviceFrame, uint64_t frameValue,
                                         TV::VideoFrameRef sizeFrame,
                                         const FrameBufferRenderKey& renderKey)
    : mDeviceFrame(std::move(deviceFrame)), mFrameValue(frameValue),
      mSizeFrame(std::move(sizeFrame)), mRenderKey(renderKey)
{
    AddClassId(GetTypeID());
    const CUlPoint full = SizeOf(*mSizeFrame);
    if (mRenderKey.level != 0)
        SetFullSize(full.x, full.y);
    TakePixelAspect(*mSizeFrame);
}

void CUlVideoFrameBuffer::TakePixelAspect(const TV::IVideoFrame& frame)
{
    const zelmediatypes::PixelAspectRatio aspect = frame.GetPixelAspectRatio();
    if (aspect != zelmediatypes::kPixelAspectRatio_Square)
        SetPixelAspect({aspect.ToDouble(), 1.0});
}

std::unique_ptr<CUlComplexFrameBuffer>
CUlVideoFrameBuffer::CreateComplexCopy(const CUlVideoFrameBuffer& source)
{
    const auto format = FindFormat(source.mFrame);
    if (!format)
        return nullptr;
    auto copy = CUlComplexFrameBuffer::Create(source.GetWidth(), source.GetHeight(), *format);
    const auto copyRows = source.IsDeviceFrame() ? CopyDeviceRows : CopyHostRows;
    return copy && copyRows(source.mFrame, *copy) ? std::move(copy) : nullptr;
}

bool CUlVideoFrameBuffer::ReadPixel(uint32_t x, uint32_t y, float rgba[4]) const
{
    const auto format = mFrame ? FindFormat(mFrame) : std::nullopt;
    if (!format || x >= GetWidth() || y >= GetHeight())
        return false;
    const ptrdiff_t row = format->topToBottom ? y : GetHeight() - 1 - y;
    const ptrdiff_t pixelBytes = format->GetBytesPerPixel();
    const ptrdiff_t offset = row * int32_t(GetLineStride()) + x * pixelBytes;
    alignas(float) uint8_t pixel[4 * sizeof(float)];
    if (!ReadBytes(mFrame, offset, pixel, pixelBytes))
        return false;
    Kestrine::FloatPixelCodec(*format).Read(pixel, 0, 1, rgba);
    return true;
}

void CUlVideoFrameBuffer::GetPixel8(uint32_t x, uint32_t y, uint8_t& r, uint8_t& g, uint8_t& b,
                                    uint8_t& a) const
{
    float rgba[4] = {};
    ReadPixel(x, y, rgba);
    uint8_t* const bytes[] = {&r, &g, &b, &a};
    for (size_t c = 0; c < std::size(bytes); ++c)
        *bytes[c] = static_cast<uint8_t>(Kestrine::ClampToUnit(rgba[c]) * 255 + 0.5f);
}

CUlPoint CUlVideoFrameBuffer::GetSize() const
{
    if (mFrame)
        return SizeOf(*mFrame);
    const CUlPoint full = SizeOf(*mSizeFrame);
    return {std::max(full.x >> mRenderKey.level, 1), std::max(full.y >> mRenderKey.level, 1)};
}

const uint8_t* CUlVideoFrameBuffer::GetConstData() const
{
    return mFrame ? mFrame.Query<TV::IPixelData>()->GetData() : nullptr;
}

uint32_t CUlVideoFrameBuffer::GetBytesPerPixel() const
{
    return mFrame ? mFrame.Query<TV::IPixelLayout>()->GetBytesPerPixel() : 0;
}

uint32_t CUlVideoFrameBuffer::GetLineStride() const
{
    return mFrame ? mFrame.Query<TV::IPixelLayout>()->GetLineStride() : 0;
}

uint64_t CUlVideoFrameBuffer::GetImageSize() const
{
    return mFrame ? mFrame.Query<TV::IPixelData>()->GetImageSize() : 0;
}

uint64_t CUlVideoFrameBuffer::GetBufferSize() const
{
    return mFrame ? mFrame.Query<TV::IPixelData>()->GetBufferSize() : 0;
}

bool CUlVideoFrameBuffer::IsDeviceFrame() const
{
    return !mFrame || mFrame.Query<HX::IGPUFrame>();
}
