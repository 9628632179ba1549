// Frames to test with, and a slow model of every pixel format that shares no code with the engine.
#pragma once

#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"

#include <array>
#include <string>
#include <vector>

namespace Testing {

using Format = Kestrine::SFrameBufferFormat;
using Frame = Kestrine::CUlComplexFrameBuffer;
using Bytes = std::vector<uint8_t>;
using Rgba = std::array<float, 4>;
/// A pixel's samples in memory order; 0 for channels that the format lacks.
using Codes = std::array<uint32_t, 4>;

/// Every type, precision, channel order and byte order, top to bottom.
std::vector<Format> AllFormats();
std::string Describe(const Format& format);

Bytes NoiseBytes(size_t count, uint32_t seed);
/// Mostly -0.25..1.25, with ties, tiny and huge values, infinities and NaNs among them.
std::vector<float> NoiseFloats(size_t count, uint32_t seed);
std::unique_ptr<Frame> NoiseFrame(uint32_t width, uint32_t height, const Format& format,
                                  uint32_t seed = 1);
/// 4-byte pixels are premultiplied.
std::unique_ptr<CUlSimpleFrameBuffer> NoiseSurface(uint32_t width, uint32_t height,
                                                   uint32_t bytesPerPixel, bool topToBottom,
                                                   uint32_t seed = 1);

/// The pixels' bytes, top row first, without padding.
Bytes PixelBytes(const CUlFrameBuffer& frame);
std::string LogOf(const CUlFrameBuffer& frame);

Codes CodesAt(const Frame& frame, uint32_t x, uint32_t y);
std::vector<Codes> AllCodes(const Frame& frame);
/// Makes all NaNs alike, so that codes can be compared.
Codes Comparable(const Format& format, Codes codes);

double ModelHalfValue(uint32_t half);
uint32_t ModelHalfCode(float value);
Rgba ModelDecode(const Format& format, const Codes& codes);
/// Intensity takes the luminance.
Codes ModelEncode(const Format& format, Rgba rgba);

/// While it lives, no pixel memory can be allocated.
class NoPixelMemory
{
public:
    NoPixelMemory();
    ~NoPixelMemory();
};

} // namespace Testing
