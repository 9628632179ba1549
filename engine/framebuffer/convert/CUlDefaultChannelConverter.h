// Converts between RGB and RGBA frames of different precisions by looking every sample up in a
// table that is computed once for each pair of precisions.
#pragma once

#include "engine/framebuffer/convert/CUlFrameBufferConverter.h"

#include <span>
#include <vector>

class CUlDefaultChannelConverter final : public CUlFrameBufferConverter
{
public:
    bool CanConvert(const Format& source, const Format& destination) const override;
    bool Convert(const Frame& source, Frame& destination) const override;

    /// The destination's code for every code of the source; all four channels use the same table.
    /// It is built on first use and kept. Empty when it cannot be built.
    static std::span<const uint32_t> GetLookupTables(SamplePrecision source,
                                                     SamplePrecision destination);

    /// False for 32-bit sources, unknown precisions and exhausted memory.
    static bool BuildLookupTable(SamplePrecision source, SamplePrecision destination,
                                 std::vector<uint32_t>& table);
};
