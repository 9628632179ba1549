// Turns the bytes of an uncompressed sample into the host frame of its codec.
#pragma once

#include "Src/native/HostFrame.h"

enum class RawConversion
{
    None, ///< The rows are the frame's already, but for their padding.
    ARGB,
    RGB,
    VideoRangeRGB10,
    BigEndianRGB10,
    Impossible,
};

RawConversion ChooseConversion(FourCC codec, int16_t depth);

/// The sample's rows share its bytes equally. False when they are too short for the frame, or the
/// frame is not made of packed rows.
bool ConvertRawFrame(RawConversion conversion, std::span<const uint8_t> sample,
                     const HostFrame& frame);
