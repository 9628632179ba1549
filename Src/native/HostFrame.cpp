/*
 * Wraps the host's frame suites in an owning handle. The functions that obtain a frame mostly hand
 * Receive a lambda with one suite call, and it turns the result code and raw handle into an owning
 * HostFrame or an empty one. The accessors keep nothing but the handle and ask the host anew at
 * each call. The handle goes back through the suite when its owner dies, unless Release has passed
 * it on.
 */
#include "Src/native/HostFrame.h"

#include "Src/frontend/HostSuites.h"
#include "platform/frames/VideoFrames.h"
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/FrameFormats.h"
#include "platform/pixels/Pixwell.h"

#include <algorithm>

namespace {

const SvPixSuite& Pix()
{
    return *GetHostSuite<SvPixSuite>();
}

const SvPixCreatorSuite& Creator()
{
    return *GetHostSuite<SvPixCreatorSuite>();
}

/// Calls a suite function that hands out a frame.
template <class Function>
HostFrame Receive(Function function)
{
    // Starts as null, so that a function that fails without writing a handle leaves nothing to
    // dispose of.
    SvPix pix = nullptr;
    const SuiteResult result = function(&pix);
    // Takes ownership before the result is looked at: a handle that comes along with an error code
    // is still disposed of. The move below is needed because the handle cannot be copied.
    HostFrame frame(pix);
    return result == kSuiteOk ? std::move(frame) : HostFrame();
}

int32_t GetSignedRowBytes(SvPix pix)
{
    // The suite's result is not looked at, so 0 stands for a frame whose row size the host did not
    // write.
    int32_t rowBytes = 0;
    Pix().GetRowBytes(pix, &rowBytes);
    return rowBytes;
}

} // namespace

HostFrame HostFrame::CreatePicture(const FrameFormat& format, Aspect aspect)
{
    return Receive([&](SvPix* pix) {
        return Creator().CreateFrame(pix, PixAccess::ReadWrite, format.pixelFormat, format.width,
                                     format.height, false, 0, aspect.numerator, aspect.denominator);
    });
}

HostFrame HostFrame::CreateDiskAligned(const FrameFormat& format, Aspect aspect,
                                       uint32_t sectorSize, uint32_t offset)
{
    return Receive([&](SvPix* pix) {
        return Creator().CreateDiskAlignedFrame(pix, format.pixelFormat, format.width,
                                                format.height, aspect.numerator, aspect.denominator,
                                                sectorSize, sectorSize, offset);
    });
}

HostFrame HostFrame::CreateRawBuffer(size_t size, size_t alignment)
{
    return Receive([&](SvPix* pix) {
        return Creator().CreateRawBuffer(pix, PixAccess::ReadWrite, size, alignment);
    });
}

HostFrame HostFrame::CreatePassThrough(const FrameFormat& format, Aspect aspect,
                                       std::span<const uint8_t> prefix,
                                       std::span<const uint8_t> data)
{
    HostFrame frame = Receive([&](SvPix* pix) {
        return Creator().CreateCustomFrame(pix, PixAccess::ReadWrite, format.pixelFormat,
                                           format.width, format.height, aspect.numerator,
                                           aspect.denominator, prefix.size() + data.size());
    });
    if (frame) {
        // The inner copy returns the position just past the prefix, where the data goes on: a
        // prefix of 4 bytes fills 0 to 3, and 100 bytes of data fill 4 to 103.
        std::ranges::copy(data, std::ranges::copy(prefix, frame.GetBytes().begin()).out);
    }
    return frame;
}

HostFrame HostFrame::FindRawBuffer(uint32_t poolId, int64_t index)
{
    return Receive([&](SvPix* pix) {
        return GetHostSuite<SvPixCacheSuite>()->GetRawBuffer(poolId, index, pix);
    });
}

HostFrame HostFrame::CreateFailed(const FrameFormat& format, Aspect aspect)
{
    HostFrame frame = CreatePicture(format, aspect);
    if (frame) {
        frame.MarkFailed();
        return frame;
    }
    TV::VideoFrameRef mark;
    if (KVL::Failed(QB::CreateFailedFrame(TV::SDKToBEPixelFormat(format.pixelFormat), format.width,
                                          format.height, aspect, mark))) {
        // Even the mark can fail to be made, so callers still have to test the frame for being
        // empty.
        return {};
    }
    return HostFrame(QB::NewSvPixFromVideoFrame(mark));
}

void HostFrame::MarkFailed() const
{
    constexpr uint32_t kOpaqueRed = 0xFFFF0000;
    const FrameFormat format = GetFormat();
    // GetBytes begins at the lowest address and GetRowBytes is positive, so the two fit together
    // even for frames stored bottom up; with a single colour the order of the rows does not
    // matter.
    if (const std::span<uint8_t> bytes = GetBytes(); !bytes.empty()) {
        PW_FillWithColor(
            bytes.data(), GetRowBytes(), format.width, format.height,
            QB::BEPixelFormatToPWPixelFormat(TV::SDKToBEPixelFormat(format.pixelFormat)),
            kOpaqueRed, kPWAlphaMask);
    }
    // Stands outside the condition, so that a frame without pixels is marked too.
    QB::MarkFrameFailed(Get());
}

bool HostFrame::IsFailed() const
{
    return QB::IsFrameFailed(QB::GetVideoFrameFromSvPix(Get()));
}

std::span<uint8_t> HostFrame::GetBytes() const
{
    uint8_t* pixels = nullptr;
    size_t size = 0;
    // The handle is tested first, so the suites are not asked about an empty frame. GetFormat and
    // GetRowBytes make no such test.
    if (!mPix || Pix().GetPixels(Get(), PixAccess::ReadWrite, &pixels) != kSuiteOk ||
        GetHostSuite<SvPix2Suite>()->GetSize(Get(), &size) != kSuiteOk) {
        return {};
    }
    // With negative row bytes the host points at the top row, which lies last in memory. For 1080
    // rows of -7680 bytes the pointer moves by 1079 * -7680 = -8286720 bytes, to the bottom row.
    if (const ptrdiff_t rowBytes = GetSignedRowBytes(Get()); rowBytes < 0) {
        pixels += (GetFormat().height - 1) * rowBytes;
    }
    return {pixels, size};
}

int32_t HostFrame::GetRowBytes() const
{
    return std::abs(GetSignedRowBytes(Get()));
}

FrameFormat HostFrame::GetFormat() const
{
    // These starting values, an empty rectangle and Invalid, are what the caller sees if the host
    // writes nothing.
    SvRect bounds{};
    SvPixelFormat format = SvPixelFormat::Invalid;
    Pix().GetBounds(Get(), &bounds);
    Pix().GetPixelFormat(Get(), &format);
    return {bounds.Width(), bounds.Height(), format};
}

void HostFrame::Disposer::operator()(SvPix pix) const
{
    // unique_ptr calls this only for a handle that is not null, so empty and released frames do
    // not reach the suite.
    Pix().Dispose(pix);
}
