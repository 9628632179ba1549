// Vector conversions from float RGBA to 8 and 10 bits, and from 16-bit to 8-bit RGBA. The fallback
// converter tries it first.
#pragma once

#include "engine/framebuffer/convert/CUlFrameBufferConverter.h"

class CUlOptimizedFrameBufferConverter final : public CUlFrameBufferConverter
{
public:
    /// Always false: this converter is never chosen from the list.
    bool CanConvert(const Format& source, const Format& destination) const override;
    /// False, with nothing written, unless both frames' rows are aligned and padded.
    bool Convert(const Frame& source, Frame& destination) const override;
};
