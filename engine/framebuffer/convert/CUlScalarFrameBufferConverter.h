// Converts little-endian 16-bit intensity to 8 bits by keeping the high byte.
#pragma once

#include "engine/framebuffer/convert/CUlFrameBufferConverter.h"

class CUlScalarFrameBufferConverter final : public CUlFrameBufferConverter
{
public:
    bool CanConvert(const Format& source, const Format& destination) const override;
    bool Convert(const Frame& source, Frame& destination) const override;
};
