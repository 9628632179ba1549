// The CPU renderer's LUT texture. Its steps sample the LUT's own table, so it adds no data.
#pragma once

#include "engine/composite/textures/CUlLutTexture.h"

namespace Kestrine {

class CUlCPUTexture final : public CUlLutTexture
{
public:
    using CUlLutTexture::CUlLutTexture;
};

} // namespace Kestrine
