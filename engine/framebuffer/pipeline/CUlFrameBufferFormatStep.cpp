/*
 * Writes the line of a pipeline log for the pixel format it holds a copy of. AppendText builds the
 * line from fixed labels and the NameOf overloads, which turn enum values into text and answer
 * unknown ones with "Invalid". Parts that do not apply to the format, or are zero, are left out.
 */
#include "engine/framebuffer/pipeline/CUlFrameBufferFormatStep.h"

#include <array>

namespace Kestrine {
namespace {

const char* NameOf(PixelType type)
{
    switch (type) {
    case PixelType::RGBA:
        return "RGBA";
    case PixelType::RGB:
        return "RGB";
    case PixelType::Intensity:
        return "Intensity";
    }
    return "Invalid";
}

const char* NameOf(SamplePrecision precision)
{
    constexpr std::array<const char*, kSamplePrecisionCount> kNames{
        "8 bits",       "10 bits",    "10+2 bits",   "16 bit int",
        "16 bit float", "32 bit int", "32 bit float"};
    // The names follow the numeric order of SamplePrecision. A negative value wraps to a large
    // index and so also gives "Invalid".
    const auto index = static_cast<uint32_t>(precision);
    return index < kNames.size() ? kNames[index] : "Invalid";
}

/// These names have always had a leading blank, which puts two in the line.
const char* NameOf(ChannelOrder order)
{
    switch (order) {
    case ChannelOrder::BGR:
        return " BGR(A)";
    case ChannelOrder::RGB:
        return " RGB(A)";
    case ChannelOrder::None:
        return " None (error)";
    }
    return " Invalid";
}

} // namespace

CUlFrameBufferFormatStep::CUlFrameBufferFormatStep(const SFrameBufferFormat& format)
    : mFormat(format)
{
    AddClassId(GetTypeID());
}

std::unique_ptr<CUlPipelineStep> CUlFrameBufferFormatStep::Clone() const
{
    return std::make_unique<CUlFrameBufferFormatStep>(*this);
}

void CUlFrameBufferFormatStep::AppendText(CUlString& text) const
{
    const auto append = [&text](const char* label, std::string_view value) {
        text += label;
        text += value;
    };
    // A bottom-up, 8-bit RGB format with blue first and no sizes gives "Format: Type = RGB,
    // Precision = 8 bits, Channel order =  BGR(A), Bottom to top".
    append("Format: Type = ", NameOf(mFormat.type));
    append(", Precision = ", NameOf(mFormat.precision));
    if (mFormat.type != PixelType::Intensity)
        append(", Channel order = ", NameOf(mFormat.channelOrder));
    // Value 0 is the 8-bit precision, whose samples have no byte order.
    if (static_cast<int32_t>(mFormat.precision) > 0)
        text += mFormat.bigEndian ? ", Big Endian" : ", Little Endian";
    text += mFormat.topToBottom ? ", Top to bottom" : ", Bottom to top";
    if (mFormat.bufferSize != 0)
        append(", Buffer size = ", CUlString::FromUInt64(mFormat.bufferSize));
    if (mFormat.lineStride != 0)
        append(", Line stride = ", CUlString::FromUInt(mFormat.lineStride));
}

} // namespace Kestrine
