// The formats of uncompressed sound, and their conversion to the host's floats.
#pragma once

#include "platform/abi/FileInfoRecord.h"

struct PcmFormat
{
    FourCC code;
    AudioSampleType sampleType;
    size_t sampleBytes;
    /// Converts `count` samples that lie `stride` bytes apart.
    void (*convert)(const uint8_t* source, size_t stride, float* output, size_t count);
};

/// By the parser's code; null for any other.
const PcmFormat* FindPcmFormat(FourCC code);
