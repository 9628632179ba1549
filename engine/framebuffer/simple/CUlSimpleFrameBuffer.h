// The engine's CPU drawing surface: an 8-bit raster of 3-byte or 4-byte pixels. Frames over one
// buffer see each other's drawing; there is no copy-on-write here.
//
// 4-byte pixels are premultiplied. A colour is one word, not premultiplied, with red in bits 0-7
// and alpha in bits 24-31. Drawing is cut to the frame, and to `clip` unless that is null.
#pragma once

#include "engine/framebuffer/CUlFrameBuffer.h"
#include "engine/framebuffer/Raster.h"

#include <array>

class CUlFont;

class CUlSimpleFrameBuffer : public CUlFrameBuffer
{
public:
    enum class Rotation : uint32_t
    {
        ColumnsFromTopLeft,     ///< Left to right, each column read downwards.
        ColumnsFromBottomRight, ///< Right to left, each column read upwards.
    };

    explicit CUlSimpleFrameBuffer(bool highResolution = false);
    /// Takes a reference on `buffer`. The frame is 0 x 0 when the buffer is too small.
    CUlSimpleFrameBuffer(Kestrine::CUlSharedBuffer* buffer, uint32_t width, uint32_t height,
                         uint32_t bytesPerPixel, bool topToBottom);

    static uint32_t GetTypeID();
    /// Rows are padded to four bytes. 0 when the stride exceeds 32 bits.
    static uint64_t ComputeImageSize(uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                                     uint32_t* lineStride = nullptr);

    /// `bytesPerPixel` is 3 or 4. A failure leaves the frame 0 x 0.
    bool Allocate(uint32_t width, uint32_t height, uint32_t bytesPerPixel, bool topToBottom,
                  uint64_t minimumBufferSize = 0) override;
    uint8_t* GetData() override { return mRaster.GetData(); }
    const uint8_t* GetConstData() const override { return mRaster.GetData(); }
    uint64_t GetDataOffset() const override { return mRaster.dataOffset; }
    void SetDataOffset(uint64_t offset) override;
    uint8_t* const* GetRows() override { return mRaster.rows.data(); }
    const uint8_t* const* GetConstRows() const override { return mRaster.rows.data(); }
    uint32_t GetWidth() const override { return mRaster.width; }
    uint32_t GetHeight() const override { return mRaster.height; }
    uint32_t GetBytesPerPixel() const override { return mBytesPerPixel; }
    uint32_t GetLineStride() const override { return mRaster.lineStride; }
    uint64_t GetBufferSize() const override { return mRaster.GetRoom(); }
    std::unique_ptr<CUlFrameBuffer> Clone() const override;
    void Crop(const CUlRect& rect) override;
    void FlipVertical() override;
    void DrawTestPattern() override;
    std::unique_ptr<CUlFrameBuffer> CreateNew(uint32_t width, uint32_t height,
                                              uint32_t bytesPerPixel,
                                              bool topToBottom) const override;
    /// Alpha is 0 for 3-byte pixels.
    void GetPixel8(uint32_t x, uint32_t y, uint8_t& r, uint8_t& g, uint8_t& b,
                   uint8_t& a) const override;
    void ConvertChannelOrder(ChannelOrder order) override;
    bool HasAlpha() const override { return mBytesPerPixel > 3; }
    void StripAlpha() override;
    void AlignForFile(const CUlFile& file) override;
    bool LegalizeNTSC() override;

    void UpdateRows();
    /// Each column becomes one row in memory.
    void Rotate(Rotation mode);
    /// Allocates `target` and gives it these pixels, with `alpha` where they have none.
    bool CopyToRGBA(CUlFrameBuffer& target, uint8_t alpha) const;
    bool CopyToRGB(CUlFrameBuffer& target) const;
    void Swap(CUlSimpleFrameBuffer& other);

    /// A high-resolution frame has two pixels each way for one of a normal frame.
    void SetHighResolution(bool highResolution) { mHighResolution = highResolution; }
    bool IsHighResolution() const { return mHighResolution; }
    /// The same picture at high resolution. Borrowed; the frame itself never uses it.
    void SetHighResolutionCompanion(CUlSimpleFrameBuffer* companion) { mUserData = companion; }
    CUlSimpleFrameBuffer* GetHighResolutionCompanion() const { return mUserData; }

    void Clear(uint32_t color);
    void FillRect(const CUlRect& rect, uint32_t color, const CUlRect* clip = nullptr);
    void BlendRect(const CUlRect& rect, uint32_t color, const CUlRect* clip = nullptr);
    void DrawRectOutline(const CUlRect& rect, uint32_t color, const CUlRect* clip = nullptr);
    void BlendRectOutline(const CUlRect& rect, uint32_t color, const CUlRect* clip = nullptr);
    /// A slanted line leaves out its end point; a level or upright one includes it.
    void DrawLine(CUlPoint from, CUlPoint to, uint32_t color, const CUlRect* clip = nullptr);
    void BlendLine(CUlPoint from, CUlPoint to, uint32_t color, const CUlRect* clip = nullptr);
    /// Anti-aliased, with round ends. Pixel centres lie on whole coordinates.
    void DrawThickLine(CUlVector2 from, CUlVector2 to, double width, uint32_t color,
                       const CUlRect* clip = nullptr);
    void SetPixel(CUlPoint point, uint32_t color);
    /// Multiplies the colour channels by those of `color`.
    void Tint(uint32_t color);
    /// Does nothing to 3-byte pixels.
    void SetAlpha(uint8_t alpha);
    /// Left-aligned, hanging from `position`. Defined with the fonts.
    void DrawText(const CUlString& text, CUlPoint position, CUlFont& font, uint32_t pixelSize,
                  uint32_t color);
    /// Places a part of `source` at `position`, doubled when only this frame is high-resolution.
    /// Bytes are taken as they are, whatever the two channel orders.
    void Blit(const CUlSimpleFrameBuffer& source, const CUlRect& sourceRect, CUlPoint position,
              const CUlRect* clip, bool blend);

    static std::array<float, 4> ColorToFloat(uint32_t color);
    /// The word whose byte i belongs in byte i of this frame's pixels.
    uint32_t ConvertColorOrder(uint32_t color) const;

private:
    size_t GetRowBytes() const { return size_t{mRaster.width} * mBytesPerPixel; }
    bool CopyTo(CUlFrameBuffer& target, uint32_t bytesPerPixel) const;
    void TakePixels(CUlSimpleFrameBuffer& other);

    Raster mRaster;
    uint32_t mBytesPerPixel = 0;
    bool mHighResolution = false;
    CUlSimpleFrameBuffer* mUserData = nullptr;
};
