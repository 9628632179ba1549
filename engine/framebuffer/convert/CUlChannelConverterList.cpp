/*
 * Builds one read-only list of converters on the first call and returns that same list afterwards,
 * with a call made during the module's static initialisation.
 */
#include "engine/framebuffer/convert/CUlChannelConverterList.h"

#include "engine/framebuffer/convert/CUlDefaultChannelConverter.h"
#include "engine/framebuffer/convert/CUlFallbackFrameBufferConverter.h"
#include "engine/framebuffer/convert/CUlScalarFrameBufferConverter.h"

Kestrine::CUlChannelConverterList::CUlChannelConverterList()
{
    mConverters.push_back(std::make_unique<CUlDefaultChannelConverter>());
    mConverters.push_back(std::make_unique<CUlScalarFrameBufferConverter>());
    mConverters.push_back(std::make_unique<CUlFallbackFrameBufferConverter>());
}

const Kestrine::CUlChannelConverterList& RegisterChannelConverters()
{
    // The language builds a local static only once, even if several threads arrive together.
    static const Kestrine::CUlChannelConverterList list;
    return list;
}

namespace {
[[maybe_unused]] const auto& gRegisteredAtLoad = RegisterChannelConverters();
}
