// The sample types of the fast frame buffer.
#pragma once

#include <cstdint>

enum class CUlFastDataType : uint32_t
{
    None,
    UInt8,
    Float32,
    Float16,
    UInt16,
    // Fewer significant bits, each in a 16-bit word.
    UInt15,
    UInt14,
    UInt13,
    UInt12,
    UInt11,
    UInt10,
    UInt9,
};
