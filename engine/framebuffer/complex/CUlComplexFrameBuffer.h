// The engine's general frame buffer: an image of any pixel format. Copies share their memory until
// one of them is written to, and every frame keeps a log of how it was made.
#pragma once

#include "engine/framebuffer/CUlFrameBuffer.h"
#include "engine/framebuffer/Raster.h"

#include <functional>

class CUlFrameBufferConverter;
struct CUlResampleDefinition;

namespace Kestrine {

class CUlComplexFrameBuffer : public CUlFrameBuffer
{
public:
    /// Selects the constructor of the in-place view.
    struct InPlace
    {};

    // A constructor that runs out of memory leaves the frame empty: GetConstData() is null.

    CUlComplexFrameBuffer();
    CUlComplexFrameBuffer(const CUlComplexFrameBuffer& source);
    /// A copy in another format, without the source's attributes.
    CUlComplexFrameBuffer(const CUlComplexFrameBuffer& source, const SFrameBufferFormat& format);
    /// The source's bytes, read as another format.
    CUlComplexFrameBuffer(InPlace, const CUlComplexFrameBuffer& source,
                          const SFrameBufferFormat& format);
    /// Takes a reference on `buffer`, or a larger copy of it when it is too small. Writes reach the
    /// buffer only once its other holders, the caller included, have released it.
    CUlComplexFrameBuffer(CUlSharedBuffer* buffer, uint32_t width, uint32_t height,
                          const SFrameBufferFormat& format, uint32_t dataOffset = 0);
    /// Reads and writes the pixels of an 8-bit frame, which must outlive the wrapper.
    explicit CUlComplexFrameBuffer(const CUlFrameBuffer& source);

    static uint32_t GetTypeID();
    static std::unique_ptr<CUlComplexFrameBuffer> Create(uint32_t width, uint32_t height,
                                                         const SFrameBufferFormat& format);

    bool Allocate(uint32_t width, uint32_t height, uint32_t bytesPerPixel, bool topToBottom,
                  uint64_t minimumBufferSize = 0) override;
    /// `GetData` and `GetRows` make the buffer unique, and give null when that fails.
    uint8_t* GetData() override { return MakeUnique() ? mRaster.GetData() : nullptr; }
    uint8_t* const* GetRows() override { return MakeUnique() ? mRaster.rows.data() : nullptr; }
    const uint8_t* GetConstData() const override { return mRaster.GetData(); }
    const uint8_t* const* GetConstRows() const override { return mRaster.rows.data(); }
    uint64_t GetDataOffset() const override { return mRaster.dataOffset; }
    void SetDataOffset(uint64_t offset) override;
    uint32_t GetWidth() const override { return mRaster.width; }
    uint32_t GetHeight() const override { return mRaster.height; }
    uint32_t GetBytesPerPixel() const override { return mFormat.GetBytesPerPixel(); }
    uint32_t GetLineStride() const override { return mRaster.lineStride; }
    uint64_t GetBufferSize() const override { return mRaster.GetRoom(); }
    std::unique_ptr<CUlFrameBuffer> Clone() const override;
    /// Packed rows cannot start within a word: they lose their columns on the right only.
    void Crop(const CUlRect& rect) override;
    void FlipVertical() override;
    void DrawTestPattern() override {}
    std::unique_ptr<CUlFrameBuffer> CreateNew(uint32_t width, uint32_t height,
                                              uint32_t bytesPerPixel,
                                              bool topToBottom) const override;
    void GetPixel8(uint32_t x, uint32_t y, uint8_t& r, uint8_t& g, uint8_t& b,
                   uint8_t& a) const override;
    bool IsTopToBottom() const override { return mFormat.topToBottom; }
    ChannelOrder GetChannelOrder() const override { return mFormat.channelOrder; }
    void SetChannelOrder(ChannelOrder order) override { mFormat.channelOrder = order; }
    /// Does nothing: `ConvertInPlace` changes the order of a complex frame.
    void ConvertChannelOrder(ChannelOrder) override {}
    bool HasAlpha() const override { return mFormat.type == PixelType::RGBA; }
    void StripAlpha() override;
    bool LegalizeNTSC() override { return true; }
    virtual bool ReservedQuery() const { return false; }

    // Storage.

    const SFrameBufferFormat& GetFormat() const { return mFormat; }
    /// Borrowed; null for an empty frame.
    CUlSharedBuffer* GetSharedBuffer() const { return mRaster.buffer.Get(); }
    /// The bytes from the first stored pixel to the last. A cropped frame's buffer may end there,
    /// before `GetImageSize` bytes.
    uint64_t GetPixelExtent() const { return mRaster.GetExtent(GetRowBytes()); }
    /// A failure leaves the frame empty.
    bool AllocateFormat(uint32_t width, uint32_t height, const SFrameBufferFormat& format);
    void Assign(const CUlComplexFrameBuffer& source);
    /// Copies the pixels if other frames share them. False when they are still shared.
    bool MakeUnique();
    void UpdateRows();
    /// States the row order anew and rebuilds the rows; no pixel is moved or copied.
    void SetTopToBottom(bool topToBottom);
    void Swap(CUlComplexFrameBuffer& other);
    /// Releases the pixels; the format stays.
    void Reset() { mRaster = {}; }
    /// Puts the buffer's data, pixels kept, on a multiple of `alignment`.
    void AlignData(uint32_t alignment);
    /// The same for 16 bytes.
    void EnsureDataAlignment();

    // Pixels as float R, G, B, A, with y counted from the top. The caller stays inside the frame.

    void ReadPixel(uint32_t x, uint32_t y, float rgba[4]) const;
    /// Integer precisions clamp the caller's values to 0..1.
    void WritePixel(uint32_t x, uint32_t y, float rgba[4]);
    void ReadPixels(uint32_t y, uint32_t x, uint32_t count, float* rgba) const;
    /// With `skipUnique` several threads may write different rows at once.
    void WritePixels(uint32_t y, uint32_t x, uint32_t count, const float* rgba,
                     bool skipUnique = false);

    // Conversions. Intensity and colour formats do not convert into each other.

    bool ConvertInPlace(const SFrameBufferFormat& format);
    std::unique_ptr<CUlComplexFrameBuffer> ConvertedCopy(const SFrameBufferFormat& format) const;
    /// `destination` is a simple or complex frame of this size, and also gets the attributes.
    bool ConvertInto(CUlFrameBuffer& destination) const;

    // Whole-image operations.

    /// For RGB frames of 8, 10 and 16 bits. True, and no change, for an RGBA frame.
    bool AddAlpha(float value);
    /// False for packed formats.
    bool MirrorHorizontal();
    /// Fades towards `source`, placed with its top-left corner at `position`. Does nothing unless
    /// `reserved` is null.
    void DrawFrame(const CUlComplexFrameBuffer& source, CUlPoint position, const CUlRect* clip,
                   float opacity, const void* reserved = nullptr);
    /// The arguments of glTexImage2D for this frame. Needs a current OpenGL context on first use.
    bool GetGLTextureFormats(uint32_t* internalFormat, uint32_t* format, uint32_t* type) const;

    // Raw camera frames, on the shader machine (engine/cpu/raw).

    /// A new 32-bit float RGBA frame from this raw mosaic, with the quality that the resampled
    /// size calls for, the white-balance gains of `whiteBalance` and, when the frame asks for it,
    /// the camera's log encoding. Null for a frame that is not raw, and on any failure. Either
    /// argument may be null.
    std::unique_ptr<CUlComplexFrameBuffer> DebayerOnCPU(const CUlResampleDefinition* resample,
                                                        const CUlPropertyList* whiteBalance) const;
    /// The same, in place. True, and no change, for a frame that is not raw.
    bool DebayerInPlace(const CUlResampleDefinition* resample, const CUlPropertyList* whiteBalance);
    /// Re-encodes scene-linear pixels to LogC for the shot's exposure index and colour
    /// temperature, once: only while the camera settings are pending. On failure they stay
    /// pending and the pixels are as the run left them.
    bool AlexaLinearToLog(bool prescale, bool withAlpha);

private:
    friend class ::CUlFrameBufferConverter;
    using Conversion = std::function<bool(const CUlComplexFrameBuffer&, CUlComplexFrameBuffer&)>;

    /// Selects the constructor that logs nothing.
    struct Unlogged
    {};
    explicit CUlComplexFrameBuffer(Unlogged);

    uint64_t GetRowBytes() const { return mFormat.GetRowBytes(mRaster.width); }
    bool AllocatePixels(uint32_t width, uint32_t height, const SFrameBufferFormat& format);
    bool LayOutOverBuffer(uint32_t width, uint32_t height, uint64_t bytesNeeded);
    void SharePixels(const CUlComplexFrameBuffer& source);
    /// Has `convert` fill a frame of the new format, over this frame's memory where that is safe,
    /// and takes its pixels and format.
    bool Rewrite(const SFrameBufferFormat& format, const Conversion& convert);
    bool ConvertPixelsInto(CUlComplexFrameBuffer& destination) const;
    void LogFormat();
    void LogSizeAndFormat();

    Raster mRaster;
    SFrameBufferFormat mFormat;
    bool mWritesThrough = false; ///< Set on the view that `Rewrite` lays over another frame.
};

} // namespace Kestrine
