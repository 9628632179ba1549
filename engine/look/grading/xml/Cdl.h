// Reads an ASC colour decision list into a layer.
#pragma once

#include "engine/look/grading/model/CUlShaderParamStorage.h"

namespace Kestrine {

/// Whether the text ends in ".cc" or ".cdl".
bool IsCdlPath(const CUlString& text);

/// The first colour correction of that file, or of the text itself if it is no such path. Values
/// that it lacks are neutral. Null when there is none.
std::unique_ptr<CUlShaderParamStorage> ReadCdl(const CUlString& textOrPath);

} // namespace Kestrine
