// The interface of the objects that convert complex frames from one pixel format to another.
// Converters hold no state: any number of threads may use one at once.
#pragma once

#include "engine/framebuffer/format/SFrameBufferFormat.h"

namespace Kestrine {
class CUlComplexFrameBuffer;
}

class CUlFrameBufferConverter
{
public:
    using Format = Kestrine::SFrameBufferFormat;
    using Frame = Kestrine::CUlComplexFrameBuffer;

    virtual ~CUlFrameBufferConverter() = default;

    /// Whether the pair is accepted, and the new rows fit into the old ones without much waste.
    virtual bool CanConvertInPlace(const Format& source, const Format& destination,
                                   uint32_t width) const;
    virtual bool CanConvert(const Format& source, const Format& destination) const = 0;
    /// Overwrites all pixels of `destination`, which is already allocated at the source's size.
    virtual bool Convert(const Frame& source, Frame& destination) const = 0;

    bool ConvertIfPossible(const Frame& source, Frame& destination) const;
    /// Leaves `frame` in `format`, in its own memory unless other frames share that.
    bool ConvertInPlaceWith(Frame& frame, const Format& format) const;
};
