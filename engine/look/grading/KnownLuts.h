// The LUT files that every installation has. A look names such a LUT by its file name and does not
// carry its table. Any thread may call.
#pragma once

#include "engine/look/lut/CUl3DLUT.h"

#include <vector>

namespace Kestrine {

struct SKnownLut
{
    CUlString fileName;
    CUl3DLUT::Digest digest;
};

/// The table starts empty: no LUT files come with the engine.
void SetKnownLuts(std::vector<SKnownLut> table);

/// Whether any LUT is known: without, no table is one and its digest need not be asked.
bool HasKnownLuts();

/// A miss leaves the name alone.
bool FindKnownLut(const CUl3DLUT::Digest& digest, CUlString* fileName);
bool IsKnownLutName(const CUlString& fileName);

} // namespace Kestrine
