// The base of every image that the engine holds in memory: the operations that all of them answer,
// and the attributes that travel with the pixels. A frame belongs to one thread at a time.
#pragma once

#include "engine/foundation/geometry/CUlRect.h"
#include "engine/foundation/object/CUlUniqueObject.h"
#include "engine/framebuffer/format/SFrameBufferFormat.h"
#include "engine/framebuffer/pipeline/CUlPipelinePath.h"
#include "engine/settings/values/CUlPropertyList.h"

#include <array>
#include <memory>

class CUlFile;

enum class BayerPattern : int32_t
{
    None,
    GBRG,
    BGGR,
    RGGB,
    GRBG,
};

/// The pattern as the names of debayer steps spell it; "NONE" for anything unknown.
const char* GetBayerPatternName(BayerPattern pattern);

/// What is still to be done to the samples before they are RGB.
struct SSourceDescription
{
    bool mHasColorMatrix = false;
    /// Rows give R, G and B; columns multiply Y, Cb, Cr and 1.
    std::array<std::array<float, 4>, 3> mColorMatrix{};
    uint32_t mColorMatrixMode = 0; ///< How the chroma is subsampled; 0 for not at all.
    bool mCarriedFlag = false;     ///< For the frame's users; only copied here.
    bool mIsRawBayer = false;
    bool mCameraSettingsPending = false;
    BayerPattern mBayerPattern = BayerPattern::None;
    bool mBayerPatternSet = false;
};

/// Values that mean something to the frame's users, and are only copied here.
struct SCarriedValues
{
    std::array<uint32_t, 2> mValues{};
    bool mFlag = false;
    bool mMarked = false; ///< Reported by the compositing data provider.
};

class CUlFrameBuffer : public CUlRunTimeTypeInfo, public CUlUniqueObject
{
public:
    CUlFrameBuffer(const CUlFrameBuffer&) = delete;
    CUlFrameBuffer& operator=(const CUlFrameBuffer&) = delete;

    static uint32_t GetTypeID() { return ClassIdOf<CUlFrameBuffer>(); }

    /// Gives the frame uninitialised 8-bit pixels.
    virtual bool Allocate(uint32_t width, uint32_t height, uint32_t bytesPerPixel, bool topToBottom,
                          uint64_t minimumBufferSize = 0) = 0;
    /// The lowest address of the image; null when there is none.
    virtual uint8_t* GetData() = 0;
    virtual const uint8_t* GetConstData() const = 0;
    /// The image's place in its buffer, in bytes. The caller sees to it that the image fits.
    virtual uint64_t GetDataOffset() const = 0;
    virtual void SetDataOffset(uint64_t offset) = 0;
    /// Entry i is row i counted from the top, whatever the order in memory.
    virtual uint8_t* const* GetRows() = 0;
    virtual const uint8_t* const* GetConstRows() const = 0;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual uint32_t GetBytesPerPixel() const = 0;
    virtual uint32_t GetLineStride() const = 0;
    /// The stride times the height. After `Crop`, the last row's padding may lie beyond the buffer.
    virtual uint64_t GetImageSize() const { return uint64_t{GetLineStride()} * GetHeight(); }
    /// The bytes from the start of the buffer's data, where the data offset counts from, to the end
    /// of its memory. Less than the memory allocated once the data start has been aligned.
    virtual uint64_t GetBufferSize() const = 0;
    virtual bool IsDeviceFrame() const { return false; }
    /// `Clone` and `CreateNew` give a frame of the same class, or null when memory runs out.
    virtual std::unique_ptr<CUlFrameBuffer> Clone() const = 0;
    /// Narrows the view; no pixel moves. `rect` counts rows as they are stored, so from the bottom
    /// in a bottom-up frame, and is moved into the frame where it lies outside.
    virtual void Crop(const CUlRect& rect) = 0;
    virtual void FlipVertical() = 0;
    virtual void DrawTestPattern() = 0;
    virtual std::unique_ptr<CUlFrameBuffer>
    CreateNew(uint32_t width, uint32_t height, uint32_t bytesPerPixel, bool topToBottom) const = 0;
    virtual void GetPixel8(uint32_t x, uint32_t y, uint8_t& r, uint8_t& g, uint8_t& b,
                           uint8_t& a) const = 0;
    virtual bool IsTopToBottom() const { return mTopToBottom; }
    virtual ChannelOrder GetChannelOrder() const { return mChannelOrder; }
    /// States the order; `ConvertChannelOrder` changes the pixels to have it.
    virtual void SetChannelOrder(ChannelOrder order) { mChannelOrder = order; }
    virtual void ConvertChannelOrder(ChannelOrder order) = 0;
    virtual void ConvertToRGBOrder() { ConvertChannelOrder(ChannelOrder::RGB); }
    virtual bool HasAlpha() const = 0;
    virtual void StripAlpha() = 0;
    /// Puts the data where an unbuffered file can write it from.
    virtual void AlignForFile(const CUlFile&) {}
    /// True when no pixel had to change.
    virtual bool LegalizeNTSC() = 0;

    /// (0, 0, width, height), and the part of that inside `clip` unless it is null.
    CUlRect GetExtent() const;
    CUlRect GetDrawableArea(const CUlRect* clip) const;

    /// Merges the properties and replaces the rest, the pipeline log included. Row order and
    /// channel order stay: they describe this frame's own memory.
    void CopyAttributes(const CUlFrameBuffer& source, bool copySourceDescription);

    /// Width to height.
    CUlVector2 GetPixelAspect() const { return mPixelAspect; }
    bool IsPixelAspectSet() const { return mPixelAspectSet; }
    void SetPixelAspect(CUlVector2 aspect);
    void ResetPixelAspect();
    /// From the property "Internal.AspectRatioCorrection", like "16:15".
    void ReadPixelAspectProperty();

    /// The size of the full-resolution frame that this one stands for; 0 for its own.
    void SetFullSize(uint32_t width, uint32_t height);
    uint32_t GetFullWidth() const { return mFullWidth != 0 ? mFullWidth : GetWidth(); }
    uint32_t GetFullHeight() const { return mFullHeight != 0 ? mFullHeight : GetHeight(); }

    /// Sets the colour matrix for the luma coefficients that the user has chosen.
    void SetYCbCrMatrixFromSettings();

    SSourceDescription& GetSourceDescription() { return mSourceDescription; }
    const SSourceDescription& GetSourceDescription() const { return mSourceDescription; }
    SCarriedValues& GetCarriedValues() { return mCarriedValues; }
    const SCarriedValues& GetCarriedValues() const { return mCarriedValues; }
    CUlPropertyList& GetProperties() { return mProperties; }
    const CUlPropertyList& GetProperties() const { return mProperties; }
    CUlPipelinePath& GetPipeline() { return mPipeline; }
    const CUlPipelinePath& GetPipeline() const { return mPipeline; }

protected:
    CUlFrameBuffer() { AddClassId(GetTypeID()); }

    void MergeProperties(const CUlFrameBuffer& source);
    /// Exchanges all that this class holds, and the object ids.
    void SwapBaseState(CUlFrameBuffer& other);

    bool mTopToBottom = false;
    ChannelOrder mChannelOrder = ChannelOrder::RGB;
    CUlPipelinePath mPipeline;

private:
    SSourceDescription mSourceDescription;
    SCarriedValues mCarriedValues;
    uint32_t mFullWidth = 0;
    uint32_t mFullHeight = 0;
    CUlPropertyList mProperties;
    CUlVector2 mPixelAspect{1, 1};
    bool mPixelAspectSet = false;
};
