// Writing a whole file so that a failure or a crash leaves the old one as it was.
#pragma once

#include "engine/foundation/text/CUlString.h"

/// Writes the bytes beside the file and then moves them into its place. A link is followed, the
/// file keeps its permissions, and one that may not be written is refused.
bool ReplaceFileContent(const CUlString& path, std::string_view bytes);
