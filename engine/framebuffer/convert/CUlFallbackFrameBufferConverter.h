// The converter of last resort: takes any two colour formats, or any two intensity formats. What
// is more than a rearrangement of bytes goes through float RGBA.
#pragma once

#include "engine/framebuffer/convert/CUlFrameBufferConverter.h"

class CUlFallbackFrameBufferConverter final : public CUlFrameBufferConverter
{
public:
    bool CanConvert(const Format& source, const Format& destination) const override;
    bool Convert(const Frame& source, Frame& destination) const override;
};
