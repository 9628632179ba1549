// What the four-character code of a DV track says about its frames.
#pragma once

#include "platform/abi/FileInfoRecord.h"
#include "platform/mediatypes/PixelAspectRatio.h"

struct DVCodec
{
    FourCC codec;
    SvPixelFormat pixelFormat;
    uint32_t readLimit;
    /// DVCPRO HD has a fixed raster, whatever the track says; 0 for standard definition.
    int32_t width = 0;
    int32_t height = 0;
    zelmediatypes::PixelAspectRatio aspect{};
};

/// Null for a codec that is not DV.
const DVCodec* FindDVCodec(FourCC codec);

/// How much of a sample to read: some writers pad DV frames.
uint32_t GetDVReadSize(uint32_t size, FourCC codec);

FieldOrder GetDVFieldOrder(FourCC codec, uint32_t rateNumerator, uint32_t rateDenominator);
