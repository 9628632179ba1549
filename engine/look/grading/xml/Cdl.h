// Reads an ASC colour decision list into a layer.
#pragma once

#include "engine/look/grading/model/CUlShaderParamStorage.h"

namespace Kestrine {

/// Whether the text ends in ".cc" or ".cdl".
bool IsCdlPath(const CUlString& text);

/// The first colour correction of that file, or of the text itself if it is no such path. Values
/// that it lacks are neutral. Null when there is none, or when a value is no number, is out of its
/// range or stands where it is not read; then `why`, if given, says which (empty when the text
/// holds no correction).
std::unique_ptr<CUlShaderParamStorage> ReadCdl(const CUlString& textOrPath,
                                               std::string* why = nullptr);

} // namespace Kestrine
