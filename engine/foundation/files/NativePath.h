// The border between the engine's path texts, which use the backslash, and the system's paths.
// Every system call takes its path from ToNativePath.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <string>
#include <string_view>

/// The normalised path with "/" as its separator; every other byte is unchanged. A path on a drive
/// ("C:...") or a server ("\\...") gives the empty text, which no system call finds.
std::string ToNativePath(const CUlString& path);

/// The engine's text for a path that the system reported.
CUlString FromNativePath(std::string_view nativePath);
