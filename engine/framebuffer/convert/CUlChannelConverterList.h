// The ordered list of converters that the complex frame buffer chooses from.
#pragma once

#include "engine/framebuffer/convert/CUlFrameBufferConverter.h"

#include <memory>
#include <vector>

namespace Kestrine {

class CUlChannelConverterList
{
public:
    /// Holds the default, the scalar and the fallback converter, in that order.
    CUlChannelConverterList();

    auto begin() const { return mConverters.begin(); }
    auto end() const { return mConverters.end(); }

private:
    std::vector<std::unique_ptr<const CUlFrameBufferConverter>> mConverters;
};

} // namespace Kestrine

/// Fills the process-wide list, once, and returns it. Runs when the module loads.
const Kestrine::CUlChannelConverterList& RegisterChannelConverters();
