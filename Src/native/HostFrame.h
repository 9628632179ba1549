// A frame or buffer of the host, made, examined and disposed of through the host's suites.
#pragma once

#include "platform/abi/HostTypes.h"
#include "platform/mediatypes/PixelAspectRatio.h"

#include <memory>
#include <span>

/// The whole sectors that hold a range of a file.
struct SectorWindow
{
    SectorWindow(uint64_t offset, uint64_t size, uint32_t sectorSize)
        : start(offset / sectorSize * sectorSize), skip(offset - start), needed(skip + size),
          length((needed + sectorSize - 1) / sectorSize * sectorSize)
    {}

    uint64_t start;
    size_t skip;   ///< From the start to the range.
    size_t needed; ///< From the start to the range's end: a read must bring at least this much.
    size_t length;
};

class HostFrame
{
public:
    using Aspect = zelmediatypes::PixelAspectRatio;

    // Each of these is empty when the host refuses.
    static HostFrame CreatePicture(const FrameFormat& format, Aspect aspect);
    /// Whole sectors can be read into it, beginning `offset` bytes before its first pixel.
    static HostFrame CreateDiskAligned(const FrameFormat& format, Aspect aspect,
                                       uint32_t sectorSize, uint32_t offset);
    static HostFrame CreateRawBuffer(size_t size, size_t alignment);
    /// A frame that holds the bytes of `prefix` and then those of `data`.
    static HostFrame CreatePassThrough(const FrameFormat& format, Aspect aspect,
                                       std::span<const uint8_t> prefix,
                                       std::span<const uint8_t> data);
    /// From the host's cache; empty when it is not there.
    static HostFrame FindRawBuffer(uint32_t poolId, int64_t index);
    /// Red, and marked as failed: what stands in the cache for a frame that a request ahead could
    /// not bring, so that the host learns at once to ask for it synchronously. Where the memory for
    /// the picture cannot be had, the mark alone, without pixels.
    static HostFrame CreateFailed(const FrameFormat& format, Aspect aspect);

    HostFrame() = default;
    /// Takes the handle over.
    explicit HostFrame(SvPix pix) : mPix(pix) {}

    explicit operator bool() const { return mPix != nullptr; }
    SvPix Get() const { return mPix.get(); }
    SvPix Release() { return mPix.release(); }

    /// From the lowest address on, whichever way the host counts the rows. None for an empty frame.
    std::span<uint8_t> GetBytes() const;
    /// Never negative; 0 for frames without rows.
    int32_t GetRowBytes() const;
    FrameFormat GetFormat() const;
    /// Turns the picture red, if it has pixels, and marks it as failed (CreateFailed).
    void MarkFailed() const;
    bool IsFailed() const;

private:
    struct Disposer
    {
        void operator()(SvPix pix) const;
    };

    std::unique_ptr<SvPixHandle, Disposer> mPix;
};
