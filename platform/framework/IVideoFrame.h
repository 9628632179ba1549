// A video frame, and the further interfaces that one may offer (KVL::InterfaceRef::Query).
#pragma once

#include "platform/abi/HostTypes.h"
#include "platform/foundation/InterfaceRef.h"
#include "platform/mediatypes/PixelAspectRatio.h"
#include "platform/mediatypes/PixelFormat.h"

namespace TV {

struct FramePosition
{
    int32_t x = 0;
    int32_t y = 0;
};

class IVideoFrame
{
public:
    virtual ~IVideoFrame() = default;

    virtual SvRect GetBounds() const = 0;
    virtual zelmediatypes::PixelFormat GetPixelFormat() const = 0;
    virtual zelmediatypes::PixelAspectRatio GetPixelAspectRatio() const = 0;
    /// Where the frame's corner lies in the picture that it is a piece of.
    virtual FramePosition GetPosition() const = 0;
};

/// Offered by frames in host memory.
class IPixelData
{
public:
    virtual ~IPixelData() = default;

    /// The first row in memory, which for some formats is the bottom of the picture.
    virtual uint8_t* GetData() const = 0;
    virtual size_t GetImageSize() const = 0;
    /// All the memory that the frame keeps alive.
    virtual size_t GetBufferSize() const = 0;
};

/// Offered by frames in host memory and on a GPU.
class IPixelLayout
{
public:
    virtual ~IPixelLayout() = default;

    virtual int32_t GetBytesPerPixel() const = 0;
    /// Of the first plane; 0 for frames without rows.
    virtual int32_t GetLineStride() const = 0;
};

using VideoFrameRef = KVL::InterfaceRef<IVideoFrame, IVideoFrame>;

/// The rectangle that square pixels need to show `rect`: the same height, and the nearest width.
SvRect AdjustPixelAspectRectToSquarePixelRect(const SvRect& rect,
                                              zelmediatypes::PixelAspectRatio aspect);

} // namespace TV
