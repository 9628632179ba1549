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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool upsample = size % 2 != 0;
    if (CUl3DLUT lut; ParseLutFile(lut, data, size, upsample))
        Use(lut);

    CUlXMLFile xml;
    xml.Open(std::string(data, data + size), false);
    if (const auto lut = ReadLutXml(xml))
        Use(*lut);
    return 0;
}
