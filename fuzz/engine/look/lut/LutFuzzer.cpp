// Reads any bytes as a LUT file and as a LUT group of a look document, and samples what loads.
#include "engine/foundation/xml/CUlXMLFile.h"
#include "engine/look/lut/LutXml.h"
#include "engine/look/lut/readers/ParseLutFile.h"

#include <cmath>

using namespace Kestrine;

static void Use(const CUl3DLUT& lut)
{
    for (float rgb[][3] = {{-1, 0.3f, 1}, {NAN, 1e30f, 0.99f}}; float* colour : rgb)
        lut.SampleChain(colour);
    lut.GetHash();
}

/// A table that loads holds only finite values, and one that does not leaves the LUT empty.
static void Check(const CUl3DLUT& lut, bool loaded)
{
    for (const CUl3DLUT* table = &lut; loaded && table; table = table->GetSubLut()) {
        const float* entry = table->GetTable();
        for (size_t i = 0; i < size_t(table->GetEntryCount()) * CUl3DLUT::kChannels; ++i)
            if (!std::isfinite(entry[i]))
                __builtin_trap();
    }
    if (!loaded && lut.GetTable())
        __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool upsample = size % 2 != 0;
    std::string why;
    CUl3DLUT lut;
    const bool loaded = ParseLutFile(lut, data, size, upsample, ELutKind::Any, true, &why);
    Check(lut, loaded);
    if (loaded)
        Use(lut);

    CUlXMLFile xml;
    xml.Open(std::string(data, data + size), false);
    if (const auto lut = ReadLutXml(xml))
        Use(*lut);
    return 0;
}
