// A video frame of the host's media framework, in host or device memory, seen as one of the
// engine's frame buffers. It only reads: whatever would change the pixels is refused.
#pragma once

#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/format/FrameBufferRenderKey.h"
#include "platform/framework/IVideoFrame.h"

/// Where a frame or one of its interfaces is needed and missing, KVL::NullInterfaceException is
/// thrown. A device frame has no pixel data.
class CUlVideoFrameBuffer final : public CUlFrameBuffer
{
public:
    explicit CUlVideoFrameBuffer(TV::VideoFrameRef frame);
    /// Without pixels: stands for `sizeFrame` at the key's proxy level. The first two arguments are
    /// only carried.
    CUlVideoFrameBuffer(TV::VideoFrameRef deviceFrame, uint64_t frameValue,
                        TV::VideoFrameRef sizeFrame, const FrameBufferRenderKey& renderKey);

    static uint32_t GetTypeID() { return ClassIdOf<CUlVideoFrameBuffer>(); }

    /// The pixels as they lie, so top row first exactly for a device frame. Null for a format that
    /// is not BGRA, or when the copy fails.
    static std::unique_ptr<Kestrine::CUlComplexFrameBuffer>
    CreateComplexCopy(const CUlVideoFrameBuffer& source);

    const TV::VideoFrameRef& GetFrame() const { return mFrame; }

    /// `y` counts from the top of the picture. Waits for a device. False, with the colour
    /// unchanged, outside the frame and wherever CreateComplexCopy could not copy it.
    bool ReadPixel(uint32_t x, uint32_t y, float rgba[4]) const;
    /// Zeros where there is no pixel to read.
    void GetPixel8(uint32_t x, uint32_t y, uint8_t& r, uint8_t& g, uint8_t& b,
                   uint8_t& a) const override;

    const uint8_t* GetConstData() const override;
    uint32_t GetWidth() const override { return GetSize().x; }
    uint32_t GetHeight() const override { return GetSize().y; }
    uint32_t GetBytesPerPixel() const override;
    uint32_t GetLineStride() const override;
    uint64_t GetImageSize() const override;
    uint64_t GetBufferSize() const override;
    bool IsDeviceFrame() const override;

    uint64_t GetDataOffset() const override { return 0; }
    bool IsTopToBottom() const override { return false; }
    ChannelOrder GetChannelOrder() const override { return ChannelOrder::BGR; }
    bool HasAlpha() const override { return true; }

    bool Allocate(uint32_t, uint32_t, uint32_t, bool, uint64_t = 0) override { return false; }
    uint8_t* GetData() override { return nullptr; }
    uint8_t* const* GetRows() override { return nullptr; }
    const uint8_t* const* GetConstRows() const override { return nullptr; }
    std::unique_ptr<CUlFrameBuffer> Clone() const override { return nullptr; }
    std::unique_ptr<CUlFrameBuffer> CreateNew(uint32_t, uint32_t, uint32_t, bool) const override
    {
        return nullptr;
    }
    void SetDataOffset(uint64_t) override {}
    void Crop(const CUlRect&) override {}
    void FlipVertical() override {}
    void DrawTestPattern() override {}
    void SetChannelOrder(ChannelOrder) override {}
    void ConvertChannelOrder(ChannelOrder) override {}
    void StripAlpha() override {}
    bool LegalizeNTSC() override { return false; }

private:
    CUlPoint GetSize() const;
    void TakePixelAspect(const TV::IVideoFrame& frame);

    TV::VideoFrameRef mFrame;
    TV::VideoFrameRef mDeviceFrame;
    [[maybe_unused]] uint64_t mFrameValue = 0;
    TV::VideoFrameRef mSizeFrame;
    FrameBufferRenderKey mRenderKey;
};
