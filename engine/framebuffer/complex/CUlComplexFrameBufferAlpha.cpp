// Removing and adding a complex frame's alpha channel.
#include "engine/foundation/geometry/Half.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/convert/ConvertRows.h"
#include "engine/framebuffer/samples/FloatPixelCodec.h"
#include "engine/framebuffer/samples/SampleCodec.h"

#include <bit>
#include <optional>

namespace Kestrine {
namespace {

/// Keeps the colour codes, and writes `alpha` if the destination has a place for it.
bool CopyColors(const CUlComplexFrameBuffer& source, CUlComplexFrameBuffer& destination,
                uint32_t alpha)
{
    // Both codecs are used without a null check, so callers must rule out formats that have none
    // before coming here.
    const SampleCodec& reader = *FindSampleCodec(source.GetFormat());
    const SampleCodec& writer = *FindSampleCodec(destination.GetFormat());
    return ConvertRows(source, destination, [&](uint8_t* to, const uint8_t* from) {
        TranscodeRow(writer, to, reader, from, source.GetWidth(),
                     [alpha](PixelCodes& pixel) { pixel[kAlphaChannel] = alpha; });
    });
}

std::optional<uint32_t> EncodeAlpha(SamplePrecision precision, float alpha)
{
    switch (precision) {
    case SamplePrecision::Int8:
    case SamplePrecision::Int10:
    case SamplePrecision::Int16:
        // The cast drops the fraction: 0.5 of an 8-bit 255 is 127.5 and becomes 127. The alpha
        // must already lie in 0..1, or the code would not fit the sample.
        return static_cast<uint32_t>(alpha * static_cast<float>(GetUnitCode(precision)));
    case SamplePrecision::Float16:
        return FloatToHalf(std::bit_cast<uint32_t>(alpha));
    default:
        // No code means that AddAlpha refuses the frame before it allocates anything.
        return std::nullopt;
    }
}

} // namespace

void CUlComplexFrameBuffer::StripAlpha()
{
    if (!HasAlpha() || !mFormat.IsValid() || mFormat.precision == SamplePrecision::Int10Plus2 ||
        !MakeUnique())
        return;

    SFrameBufferFormat format = mFormat;
    format.type = PixelType::RGB;
    // The copied format may still hold the stride of the four-channel rows, so it is worked out
    // again for three channels. The shorter rows can then be written over the old ones: at 8 bits,
    // pixel 10 moves from byte 40 to byte 30 of its row.
    format.AlignLineStride(GetWidth());
    if (Rewrite(format, [](const auto& from, auto& to) { return CopyColors(from, to, 0); }))
        mPipeline.AppendText("Alpha channel stripped");
}

bool CUlComplexFrameBuffer::AddAlpha(float value)
{
    if (HasAlpha())
        return true;
    const float alpha = ClampToUnit(value);
    const std::optional<uint32_t> code = EncodeAlpha(mFormat.precision, alpha);
    if (mFormat.type != PixelType::RGB || !code)
        return false;

    SFrameBufferFormat format = mFormat;
    format.type = PixelType::RGBA;
    // Pixels grow, from 3 to 4 bytes at 8 bits, so they are built in a separate buffer. This frame
    // changes only after the copy has succeeded, and a failure leaves it as it was.
    CUlComplexFrameBuffer target{Unlogged{}};
    if (!target.AllocatePixels(GetWidth(), GetHeight(), format) ||
        !CopyColors(*this, target, *code))
        return false;
    SharePixels(target);

    constexpr uint32_t kDigits = 15;
    mPipeline.AppendText("Alpha channel added, value: " +
                         CUlString::FromDouble(alpha, kDigits, false, true));
    return true;
}

} // namespace Kestrine
